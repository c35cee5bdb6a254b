#include "command.h"

#include <memory>
#include <utility>

#include "charcnv.h"
#include "file.h"
#include "filetext.h"
#include "ini.h"
#include "memory.h"

namespace {
// How long a setini waits for another writer of the same file.
constexpr unsigned kSaveWaitMilliseconds = 5000;
// How long a putlog waits for another appender to finish its line.
constexpr unsigned kLogWaitMilliseconds = 1000;

// The file bytes of a log line, by the log's first bytes: in UTF-8 or
// UTF-16LE when the log begins with that mark, otherwise in the ANSI code
// page.
std::string logLine(std::string_view start, const std::string& text)
{
    const FileEncoding encoding = detectEncoding(start);
    const bool marked = encoding.mark && encoding.kind != FileEncoding::utf16be;
    std::pmr::string line;
    codecFor(marked ? encoding : FileEncoding()).encode(text + "\r\n", line);
    return std::string(line);
}

// Appenders take turns through the log's lock, so each line goes in whole and
// a failed write can be taken back. A program that holds the log alone for a
// moment (the plug-in's earlier versions did) is waited out in the same time;
// the log's mark is read within the turn, by the append's own open.
void appendWaiting(const std::string& path, const std::string& text)
{
    RetryWait wait(kLogWaitMilliseconds);
    const FileLock lock(path, kLogWaitMilliseconds);
    for (;;) {
        try {
            // An appender that died inside its append may have left part of a
            // line that was never acknowledged: it goes, and this line starts
            // on a line of its own.
            appendFile(path, [&](std::string_view start) { return logLine(start, text); }, lock.abandoned());
            return;
        } catch (const FileException& e) {
            if (e.errorCode() != win32error::kSharingViolation || !wait.pause())
                throw;
        }
    }
}

// One pass of a setini under the save's lock: the file as the pass finds it,
// changed and committed. False when a writer that does not take the lock
// changed the file meanwhile, and the pass is to run again.
bool setOnce(FileSave& save, const std::string& section, const std::string& key, const std::string& value,
             Result& result)
{
    result.set(1, "ok");
    if (save.file().isDir()) {
        result.set(-1, "エラー：書き込めません。");
        return true;
    }
    DocumentMemory memory;  // outlives the file's text and what it saves
    // The file's text and its document are gone before the commit, which may
    // read the file again into the memory they held.
    const FileText::Saved saved =
        FileText::of(save.file().found() ? save.read(&memory) : std::pmr::string(&memory)).withValue(section, key, value);
    if (saved.refusal) {
        result.set(-1, saved.refusal);
        return true;
    }
    return save.commit(saved.bytes);
}
}  // namespace

Result checkPath(const std::string& path)
{
    if (path.empty())
        return Result(-1, "エラー:パスがありません。");
    // A drive, a stream suffix, the root of the drive and another machine's
    // share are all outside the current directory.
    if (path.find(':') != std::string::npos || path[0] == '\\' || path[0] == '/')
        return Result(-1, "エラー:絶対パスは指定できません。");
    if (path.find("..") != std::string::npos)
        return Result(-1, "エラー:上位階層へのパスは指定できません。");
    return Result(1, "ok");
}

Result doMkdir(const std::string& path)
{
    Result result = checkPath(path);
    if (result.code() != 1)
        return result;
    if (exists(path) && isDir(path)) {
        result.set(0, "失敗：既に同名のディレクトリがあります。");
        return result;
    }
    makeDir(path);
    return result;
}

Result doGetini(const std::string& file, const std::string& section, const std::string& key)
{
    Result result = checkPath(file);
    if (result.code() != 1)
        return result;
    DocumentMemory memory;  // outlives the file's text
    FileRead read = readSettled(file, &memory, kSaveWaitMilliseconds);
    if (!read.look.found()) {
        result.set(0, "失敗：ファイルがありません。");
        return result;
    }
    if (read.look.isDir()) {
        result.set(-1, "エラー：読み込めません。");
        return result;
    }
    result.set(1, FileText::of(std::move(read.bytes)).findValue(section, std::string(iniTrimmed(key))));
    return result;
}

Result doSetini(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value)
{
    Result result = checkPath(file);
    if (result.code() != 1)
        return result;
    // What the file could not give back is refused before it is looked at,
    // so a refusal never waits for the file's lock.
    const std::string storedKey(iniTrimmed(key));
    if (const char* refusal = entryRefusal(section, storedKey, value)) {
        result.set(-1, refusal);
        return result;
    }
    // Another writer's save between our read and our write would be lost:
    // the pass runs under the file's lock, and again if a writer that does not
    // take the lock changed the file meanwhile.
    FileSave save(file, kSaveWaitMilliseconds);
    while (!setOnce(save, section, storedKey, value, result))
        save.again();
    return result;
}

Result doPutlog(const std::string& text)
{
    appendWaiting("log.log", text);
    return Result(1, "ok");
}
