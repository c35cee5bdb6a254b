// Requests whose replies are fixed texts and that touch no file: driven once
// in-process and once through the DLL.
#pragma once

#include <cstdint>

struct FixedReply {
    const char* parameter;  // nullptr: the host passes a null pointer
    std::int32_t code;
    const char* text;  // UTF-8
};

inline constexpr FixedReply kFixedReplies[] = {
    {nullptr, -1, "エラー:パラメータがありません。"},
    {"", -1, "エラー:パラメータがありません。"},
    {"version", 1, "0.20"},
    {"version ", 1, "0.20"},
    {"version 1.0", 1, "0.20"},
    {"VERSION", -1, "エラー:不正なコマンドです。"},
    {"Version", -1, "エラー:不正なコマンドです。"},
    {" version", -1, "エラー:不正なコマンドです。"},
    {"version\t", -1, "エラー:不正なコマンドです。"},
    {" ", -1, "エラー:不正なコマンドです。"},
    {"mkdirx a", -1, "エラー:不正なコマンドです。"},
    {"rmdir x", -1, "エラー:不正なコマンドです。"},
    {"getini", -1, "エラー:引数が足りません。"},
    {"getini ", -1, "エラー:引数が足りません。"},
    {"getini a.ini", -1, "エラー:引数が足りません。"},
    {"getini a.ini,sec", -1, "エラー:引数が足りません。"},
    {"setini a.ini,sec", -1, "エラー:引数が足りません。"},
    {"setini ", -1, "エラー:引数が足りません。"},
    {"getini ,,", -1, "エラー:パスがありません。"},
    {"setini ,a,b,c", -1, "エラー:パスがありません。"},
    {"mkdir", -1, "エラー:パスがありません。"},
    {"mkdir ", -1, "エラー:パスがありません。"},
    {"mkdir C:\\x", -1, "エラー:絶対パスは指定できません。"},
    {"mkdir \\x", -1, "エラー:絶対パスは指定できません。"},
    {"mkdir ..\\x", -1, "エラー:上位階層へのパスは指定できません。"},
    {"getini x.ini,sec,key", 0, "失敗：ファイルがありません。"},
    {"getini x.ini,sec,key,more", 0, "失敗：ファイルがありません。"},
};
