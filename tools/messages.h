// molu-host's own words, English and Japanese side by side in one table.
// The program picks the language once (setJapanese); `say` gives a message
// in UTF-8 with %1, %2... replaced by the arguments.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// The value of each name is the index of its row in kMessages, so a new message needs a name here
// and a row there, at the same place. The compiler catches a missing or extra row, and a row whose
// two languages use different placeholders, but not two rows that have changed places. Texts for
// direct printing carry their own "\n"; those that checkIni joins into report lines have none.
enum class Msg {
    Usage,
    // %1 is the option as typed.
    UnknownOption,
    DidYouMean,
    OptionsHint,
    DllNeedsPath,
    // %1 is the request word and %2 the whole request, shown inside the quotes the user should
    // type.
    QuoteHint,
    ConsolePrompt,
    NoCommandLine,
    NotBeside,
    NotFound,
    // %1 is the DLL, %2 its kind and %3 the program's kind. The kinds are words such as those of
    // Bits32 and Bits64; %2 appears twice in the text.
    WrongBits,
    Bits32,
    Bits64,
    CannotLoad,
    NoExport,
    // A bare phrase without a line end, so it can stand inside a longer message.
    ErrorCode,
    CannotReadStdin,
    LineNotUtf8,
    CheckNeedsFile,
    CannotRead,
    // Gives "code page 932" for the argument "932".
    CodePage,
    // Wraps the name of an encoding; the result is itself an argument of other messages, such as
    // SavesInEncoding.
    WithMark,
    Line,
    Comment,
    NamelessSection,
    // Added straight after NamelessSection, so it starts with the punctuation that joins the two.
    // Left out when no section is open yet.
    LinesStayIn,
    OutsideBrackets,
    // %1 is the section and %2 the line of the earlier header, the one that is dropped.
    SectionAgain,
    // Follows SectionAgain and starts with its own joining space or bracket; used only when the
    // dropped section had entries.
    WithEntriesOn,
    OutsideSection,
    NoKey,
    AfterSecondEquals,
    // %1 is the key, %2 its section and %3 the line that loses.
    KeyAgain,
    // Half a sentence, passed as %2 to NotText and WouldReadAsUtf8. The reply it quotes is in
    // Japanese in both languages.
    Refusal,
    SavesInEncoding,
    NotText,
    Utf8GetsMark,
    WouldReadAsUtf8,
    // Takes three finished counts, as made by plural: "5 lines, 1 section, 3 entries".
    Counts,
    // English needs a form for one and a form for many, here and for sections and entries; the two
    // Japanese rows are the same.
    LineOne,
    LineMany,
    SectionOne,
    SectionMany,
    EntryOne,
    EntryMany,
    // Goes between the items of a list; the space after the English comma is part of it.
    ListSeparator,
    // Finished references to lines, which Blank, TwoCodes, Spacing and LineEnds take as an
    // argument in place of a bare number.
    LineRef,
    LinesRef,
    Blank,
    // Always printed right after Blank. The Japanese goes on with the same sentence, so neither
    // half can be changed alone.
    BlankNote,
    TwoCodes,
    EveryCharacterBack,
    KeepsEvery,
    // %1 is the number kept and %2 the number in the file. Japanese names the total first, which
    // numbered placeholders allow without a change in the call.
    KeepsSomeOfOne,
    KeepsSomeOfMany,
    LosesNothing,
    LosesListed,
    SavedForm,
    SpacedName,
    BecomesKey,
    // %1 is the bytes in hexadecimal, such as "81 20", and %2 the encoding.
    BadBytes,
    RefusesEverySave,
    // Takes the whole list of names as one argument, already joined and in brackets.
    SectionOrder,
    KeyOrder,
    Spacing,
    LineEnds,
    UsageOptions,
    RequestsHeading,
    // The four Args texts show the form of a request's argument and the Does texts say what the
    // request does. version has a Does text only, as it takes no argument.
    ArgsMkdir,
    ArgsGetini,
    ArgsSetini,
    ArgsPutlog,
    DoesVersion,
    DoesMkdir,
    DoesGetini,
    DoesSetini,
    DoesPutlog,
    // In this message and the next two, %1 is the request word, %2 the text found after it and %3
    // the form of the argument to show in the example.
    NoArgument,
    UnclearArguments,
    WrongFields,
    // Only the start of a message: it ends in an open colon, without a line end, so the reason has
    // to follow.
    LineNotSent,
    // The same advice for two cases: a console user ends the input with Ctrl+Z, while piped input
    // ends by itself.
    EndWordConsole,
    EndWordPiped,
    LineOption,
    // The One forms quote a single request as %1, ready to type; the Many forms have no
    // placeholder and give the rule instead.
    QuotedOne,
    QuotedMany,
    CommandLineOne,
    CommandLineMany,
    LineUtf8NotAnsi,
    // Spells out both kinds in the text and takes only the DLL as %1, unlike WrongBits.
    DllIs64,
    DllVersion,
    // Uses %2 and %3 but not %1, so the argument list is laid out as for DllVersion: the first
    // place must be filled, though it is not shown.
    DllProtocol,
    // Not a message but the number of them, for the check on the table's size; it has to stay last
    // and must not be passed to say.
    Count_
};

// Both pointers go to string literals, which last as long as the program, so nothing here is owned
// or freed.
struct MsgText {
    const char* en;
    const char* ja;
};

// In the order of Msg.
inline constexpr MsgText kMessages[] = {
    {"usage: molu-host [OPTIONS] [REQUEST...]\n"
     "       molu-host check FILE.ini...\n"
     "Sends each REQUEST (or, without any, each line of standard input) to\n"
     "MOLU.DLL as the host program does and prints \"code<TAB>reply\" per request.\n"
     "Put a request with spaces in quotes: molu-host \"putlog game started\".\n"
     "\"check\" tells what a setini would do to an INI file, changing nothing.\n",
     "使い方: molu-host [オプション] [リクエスト...]\n"
     "        molu-host check ファイル.ini...\n"
     "リクエストを 1 件ずつ MOLU.DLL にホストプログラムと同じ方法で送り、\n"
     "1 件につき「結果コード<タブ>結果の文字列」を 1 行表示します。\n"
     "リクエストがなければ、標準入力の 1 行を 1 件として送ります。\n"
     "空白を含むリクエストは引用符で囲みます（例: molu-host \"putlog game started\"）。\n"
     "check は、setini で INI ファイルがどうなるかを、ファイルを変えずに調べます。\n"},
    {"molu-host: unknown option %1\n", "molu-host: %1 というオプションはありません。\n"},
    {"Did you mean %1?\n", "%1 の誤りではありませんか。\n"},
    {"molu-host --help lists the options. A request never begins with - or /.\n",
     "オプションの一覧は molu-host --help で表示されます。リクエストは「-」や「/」では始まりません。\n"},
    {"molu-host: --dll needs a path\n", "molu-host: --dll の後にパスを指定してください。\n"},
    {"molu-host: %1 needs an argument, and each argument is a request of its own.\n"
     "Put the whole request in quotes:\n"
     "  molu-host \"%2\"\n"
     "Nothing was sent.\n",
     "molu-host: %1 には引数が要りますが、引数は 1 つずつ別のリクエストとして送られます。\n"
     "リクエスト全体を引用符で囲んでください:\n"
     "  molu-host \"%2\"\n"
     "何も送っていません。\n"},
    {"Type one request per line (for example: version). To end, press Ctrl+Z, then Enter.\n",
     "リクエストを 1 行ずつ入力してください（例: version）。終了するには Ctrl+Z を押してから Enter を押します。\n"},
    {"molu-host: cannot read the command line: %1\n", "molu-host: コマンドラインを読めません。%1\n"},
    {"molu-host: MOLU.DLL is not beside molu-host.exe (looked for %1).\n"
     "Put MOLU.DLL in the folder of molu-host.exe, or name it with --dll PATH.\n",
     "molu-host: molu-host.exe と同じフォルダーに MOLU.DLL がありません（%1 を探しました）。\n"
     "MOLU.DLL を molu-host.exe のフォルダーに置くか、--dll パス で指定してください。\n"},
    {"molu-host: %1 not found.\n", "molu-host: %1 が見つかりません。\n"},
    {"molu-host: %1 is a %2 DLL, and this molu-host.exe is %3: a program loads DLLs of its own kind only.\n"
     "Use the %2 molu-host.exe that comes with the DLL.\n",
     "molu-host: %1 は %2の DLL で、この molu-host.exe は %3です。プログラムは同じ種類の DLL しか読み込めません。\n"
     "DLL に付いている %2の molu-host.exe を使ってください。\n"},
    {"32-bit", "32 ビット"},
    {"64-bit", "64 ビット"},
    {"molu-host: cannot load %1: %2\n", "molu-host: %1 を読み込めません。%2\n"},
    {"molu-host: %1 has no export NScrPlugInMain: it is not the plug-in\n",
     "molu-host: %1 には NScrPlugInMain のエクスポートがありません。molu のプラグインではありません。\n"},
    {"error %1", "エラー %1"},
    {"molu-host: cannot read standard input: %1\n", "molu-host: 標準入力を読めません。%1\n"},
    {"molu-host: line %1 of standard input is not UTF-8 and was not sent; without --utf8 standard input is "
     "read in the ANSI code page\n",
     "molu-host: 標準入力の %1 行目は UTF-8 ではないため送っていません。--utf8 を付けなければ標準入力は "
     "ANSI コードページで読みます。\n"},
    {"molu-host: check needs a file\n", "molu-host: check にはファイルを指定してください。\n"},
    {"molu-host: cannot read %1: %2\n", "molu-host: %1 を読めません。%2\n"},
    {"code page %1", "コードページ %1"},
    {"%1 with a byte order mark", "BOM 付きの %1"},
    {"line %1: %2", "%1 行目: %2"},
    {"comment: a save drops it", "コメントは保存すると消えます"},
    {"section header without a name: a save drops it", "名前のないセクション見出しは保存すると消えます"},
    {"; the lines after it stay in [%1]", "。続く行は [%1] に属したままです"},
    {"text outside the brackets of [%1]: a save drops it", "[%1] の括弧の外の文字は保存すると消えます"},
    {"[%1] again: it wins over the [%1] of line %2, which a save drops",
     "[%1] が 2 度目です。この行の [%1] が使われ、%2 行目の [%1] は保存すると消えます"},
    {" with its entries on lines %1", "（%1 行目のエントリーも消えます）"},
    {"outside any section: a save drops it", "どのセクションにも属さない行は保存すると消えます"},
    {"entry without a key: a save drops it", "キーのないエントリーは保存すると消えます"},
    {"text after the second '=' is dropped: %1 reads as \"%2\"",
     "2 つ目の「=」から後ろは消え、%1 の値は「%2」と読まれます"},
    {"%1 again in [%2]: it wins over line %3, which a save drops",
     "[%2] の %1 が 2 度目です。この行の %1 が使われ、%3 行目の %1 は保存すると消えます"},
    {"a setini refuses it with the reply -1 エラー：文字コードが違うため書き込めません。",
     "setini は「-1 エラー：文字コードが違うため書き込めません。」と返して書き込みません"},
    {"%1: a setini saves it in that encoding", "%1 のファイルです。setini はこの文字コードのまま保存します"},
    {"%1, with bytes that are not characters in it, so %2",
     "%1 のファイルですが、この文字コードの文字にならないバイトがあるため、%2"},
    {"UTF-8: a setini saves it in UTF-8 with a byte order mark: without the lines a save drops, nothing else "
     "shows that it is UTF-8",
     "UTF-8 のファイルです。setini は BOM 付きの UTF-8 で保存します。保存で消える行を除くと、UTF-8 だと分かる手がかりが"
     "ほかにないためです"},
    {"%1: without the lines a save drops, it would read as UTF-8, so %2",
     "%1 のファイルですが、保存で消える行を除くと UTF-8 として読まれてしまうため、%2"},
    {"%1, %2, %3", "%1・%2・%3"},
    {"%1 line", "%1 行"},
    {"%1 lines", "%1 行"},
    {"%1 section", "セクション %1 個"},
    {"%1 sections", "セクション %1 個"},
    {"%1 entry", "エントリー %1 個"},
    {"%1 entries", "エントリー %1 個"},
    {", ", "、"},
    {"line %1", "%1 行目"},
    {"lines %1", "%1 行目"},
    {"blank: %1", "空行（%1）"},
    {" (a save writes one blank line after each section instead)",
     "は保存すると消えます（各セクションの後には空行が 1 行入ります）"},
    {"characters with two codes in %1: a save writes them in its preferred code, on %2",
     "%1 で 2 通りのコードを持つ文字は、保存すると優先されるほうのコードで書かれます（%2）"},
    {"in %1: a save writes every character back as it is", "%1 の文字は、保存してもすべてそのまま書き戻されます"},
    {"a save keeps every entry", "保存してもエントリーはすべて残ります"},
    {"a save keeps %1 of %2 entry", "保存して残るエントリーは %2 個中 %1 個です"},
    {"a save keeps %1 of %2 entries", "保存して残るエントリーは %2 個中 %1 個です"},
    {"a save loses nothing", "保存で失われるものはありません"},
    {"a save loses what is listed above", "保存すると上に挙げたものが失われます"},
    {"%1, in the form the plug-in saves: a setini keeps every byte but those of the value it sets",
     "%1 のファイルで、このプラグインが保存した形のままです。setini は設定する値のほかは 1 バイトも変えません"},
    {"the section's name is \"%1\", spaces included: a getini or setini must name it so",
     "セクション名は空白も含めて「%1」です。getini や setini ではこのとおりに指定します"},
    {"no '=': %1 becomes a key with an empty value, saved as %1=",
     "「=」がないため、%1 は値が空のキーになり、%1= と保存されます"},
    {"%1 is not a character in %2", "%1 は %2 の文字ではありません"},
    {"a setini writes nothing to this file: it refuses every save",
     "setini はこのファイルに何も書き込みません。保存はすべて断ります"},
    {"a save writes the sections in this order: %1", "保存するとセクションはこの順に並びます: %1"},
    {"a save writes the keys of [%1] in this order: %2", "保存すると [%1] のキーはこの順に並びます: %2"},
    {"spaces around '=' and around the brackets: a save drops them, on %1",
     "「=」の前後や括弧の外の空白は、保存すると消えます（%1）"},
    {"line ends other than CR LF: a save ends every line with CR LF, on %1",
     "CR LF 以外の改行は、保存するとすべて CR LF になります（%1）"},
    {"Options:\n"
     "  --dll PATH   the DLL to load (default: MOLU.DLL beside this program)\n"
     "  --echo       print each request, after \"> \", before its reply\n"
     "  --utf8       read and write redirected text in UTF-8 with LF line ends\n"
     "  --ansi       read and write redirected text in the ANSI code page with\n"
     "               CR LF line ends (the default; a console always gets UTF-16)\n"
     "  --raw        like --ansi, and arguments are sent as their UTF-8 bytes\n"
     "  --version, -v  this program's version and the DLL's\n"
     "  -h, --help, /?  this text\n"
     "Options may also begin with / (/utf8, /echo); a request never begins\n"
     "with - or /.\n"
     "Exit status: 0 when every code was 1 or 0, 1 when any was -1 or -2,\n"
     "2 when the DLL cannot be loaded, on a usage error, or for a line of\n"
     "standard input that was not sent.\n"
     "check: 0 when a save loses nothing, 1 when it would, 2 when the file\n"
     "cannot be read.\n",
     "オプション:\n"
     "  --dll パス   読み込む DLL（既定: このプログラムと同じフォルダーの MOLU.DLL）\n"
     "  --echo       各結果の前に、送ったリクエストを「> 」に続けて表示する\n"
     "  --utf8       リダイレクトした入出力を UTF-8・改行 LF で読み書きする\n"
     "  --ansi       リダイレクトした入出力を ANSI コードページ・改行 CR LF で\n"
     "               読み書きする（既定。コンソールには常に UTF-16 で表示）\n"
     "  --raw        --ansi に加えて、引数を UTF-8 のバイト列のまま送る\n"
     "  --version, -v  このプログラムと DLL のバージョン\n"
     "  -h, --help, /?  この説明\n"
     "オプションは「/」でも始められます（/utf8、/echo）。リクエストは「-」や\n"
     "「/」では始まりません。\n"
     "終了コード: すべての結果コードが 1 か 0 なら 0、-1 か -2 があれば 1。\n"
     "DLL を読み込めないとき、使い方が正しくないとき、標準入力に送らなかった\n"
     "行があったときは 2。\n"
     "check: 保存で失われるものがなければ 0、あれば 1、ファイルを読めなければ 2。\n"},
    {"Requests:\n", "リクエスト:\n"},
    {"PATH", "パス"},
    {"FILE,SECTION,KEY", "ファイル,セクション,キー"},
    {"FILE,SECTION,KEY,VALUE", "ファイル,セクション,キー,値"},
    {"TEXT", "テキスト"},
    {"the DLL's protocol version", "DLL のプロトコルのバージョンを返す"},
    {"makes one folder (not the folders above it)", "フォルダーを 1 つ作る（親フォルダーは作らない）"},
    {"reads one value of an INI file", "INI ファイルの値を 1 つ読む"},
    {"stores one value in an INI file", "INI ファイルに値を 1 つ書き込む"},
    {"appends TEXT to log.log as one line", "log.log にテキストを 1 行書き足す"},
    {"molu-host: %1 has no argument here: the argument after it, \"%2\", is a request of its own.\n"
     "Put each request in quotes of its own: molu-host \"%1 %3\"\n"
     "Nothing was sent.\n",
     "molu-host: %1 の後の引数「%2」は別のリクエストなので、%1 に引数がありません。\n"
     "リクエストは 1 件ずつ引用符で囲みます（例: molu-host \"%1 %3\"）。\n"
     "何も送っていません。\n"},
    {"molu-host: %1 is followed by \"%2\", and a request word is among these: it is not clear which of them "
     "belong to %1.\n"
     "Put each request in quotes of its own: molu-host \"%1 %3\"\n"
     "Nothing was sent.\n",
     "molu-host: %1 の後に「%2」と続いていますが、リクエスト名が含まれているため、どこまでが %1 の引数か"
     "分かりません。\n"
     "リクエストは 1 件ずつ引用符で囲みます（例: molu-host \"%1 %3\"）。\n"
     "何も送っていません。\n"},
    {"molu-host: %1 takes %3, and \"%2\" after it does not have those fields.\n"
     "Put each request in quotes of its own: molu-host \"%1 %3\"\n"
     "Nothing was sent.\n",
     "molu-host: %1 の引数は「%3」の形ですが、後に続く「%2」はこの形になっていません。\n"
     "リクエストは 1 件ずつ引用符で囲みます（例: molu-host \"%1 %3\"）。\n"
     "何も送っていません。\n"},
    {"molu-host: line %1 of standard input was not sent: ", "molu-host: 標準入力の %1 行目は送っていません。"},
    {"%1 is not a request; to end, press Ctrl+Z, then Enter.\n",
     "%1 はリクエストではありません。終了するには Ctrl+Z を押してから Enter を押します。\n"},
    {"%1 is not a request; the requests end where standard input ends.\n",
     "%1 はリクエストではありません。リクエストは標準入力の終わりまで読みます。\n"},
    {"%1 is an option, and options go on molu-host's command line (molu-host --help lists them).\n",
     "%1 はオプションです。オプションは molu-host のコマンドラインに付けます（一覧は molu-host --help で"
     "表示されます）。\n"},
    {"type the request without its quotes: %1\n", "引用符を付けずに「%1」と入力してください。\n"},
    {"type one request per line, without quotes.\n", "リクエストは引用符を付けずに 1 行に 1 件ずつ入力してください。\n"},
    {"type the request alone, without molu-host: %1\n", "molu-host を付けずに「%1」とだけ入力してください。\n"},
    {"type one request per line, without molu-host or quotes.\n",
     "リクエストは molu-host も引用符も付けずに 1 行に 1 件ずつ入力してください。\n"},
    {"molu-host: line %1 of standard input is UTF-8, not text in code page %2; give --utf8 to read standard "
     "input as UTF-8\n",
     "molu-host: 標準入力の %1 行目はコードページ %2 の文字列ではなく UTF-8 です。UTF-8 の入力には --utf8 を"
     "付けてください。\n"},
    {"molu-host: %1 is a 64-bit DLL, and this molu-host.exe is 32-bit: a program loads DLLs of its own kind only.\n"
     "Use the release's MOLU.DLL, which is 32-bit: a 32-bit host program can load only a 32-bit DLL.\n",
     "molu-host: %1 は 64 ビットの DLL で、この molu-host.exe は 32 ビットです。プログラムは同じ種類の DLL "
     "しか読み込めません。\n"
     "配布物の MOLU.DLL（32 ビット）を使ってください。32 ビットのホストプログラムが読み込めるのも 32 ビットの "
     "DLL だけです。\n"},
    {"MOLU.DLL %1, protocol %2 (%3)\n", "MOLU.DLL %1、プロトコル %2 (%3)\n"},
    {"MOLU.DLL, protocol %2 (%3)\n", "MOLU.DLL、プロトコル %2 (%3)\n"},
};
// Compares numbers of rows only. A row put in the wrong place still compiles and shows up as the
// wrong text.
static_assert(sizeof kMessages / sizeof kMessages[0] == static_cast<std::size_t>(Msg::Count_),
              "one row per message");

// The placeholders a text uses, one bit each (%1 is bit 1).
constexpr unsigned placeholders(const char* text)
{
    // Order and repeats do not count: a text with %2 and %3 gives 4 + 8 = 12 however often and in
    // whatever order they stand. Looking at text[1] stays inside the string, as it is at worst the
    // closing zero.
    unsigned used = 0;
    for (; *text; ++text)
        if (text[0] == '%' && text[1] >= '1' && text[1] <= '9')
            used |= 1u << (text[1] - '0');
    return used;
}

// Runs while compiling. An argument used in one language only would silently vanish from the
// other, so the sets must be equal row by row.
constexpr bool sameArgumentsInBothLanguages()
{
    for (const MsgText& row : kMessages)
        if (placeholders(row.en) != placeholders(row.ja))
            return false;
    return true;
}
static_assert(sameArgumentsInBothLanguages(), "a translation uses other arguments than its English text");

// The language of every message: English unless the program chose Japanese.
inline bool gJapanese = false;
// One variable shared by all source files that include this header. say reads it on each call, so
// text made before the choice stays in English.
inline void setJapanese(bool japanese) { gJapanese = japanese; }

inline std::string say(Msg id, std::initializer_list<std::string> args = {})
{
    // The index is not checked, so id must be one of the real messages.
    const MsgText& row = kMessages[static_cast<std::size_t>(id)];
    const std::string text = gJapanese ? row.ja : row.en;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // One digit only: "%12" would be argument 1 followed by "2". A '%' without a digit from 1
        // to 9 after it, or at the very end, is copied as it is.
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            // A placeholder without an argument disappears from the result, and arguments without
            // a placeholder are ignored.
            if (n < args.size())
                out += *(args.begin() + n);
            // Steps onto the digit, and the loop's own step then passes it, so it is not copied.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
