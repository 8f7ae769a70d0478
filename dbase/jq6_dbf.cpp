// The DBF table file: header, descriptors, records, locks and the memo file.
#include "dbase/jq6_dbf.h"

#include <algorithm>
#include <exception>

#include <cstring>
#include <limits>

#include "classlib/core/Scoped.h"
#include "classlib/core/ByteOrder.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/ShortCopy.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_encrxm.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_memo.h"
#include "dbase/jq6_tool.h"

namespace {

inline constexpr Byte kEndOfFile = 0x1A;
inline constexpr Byte kDescriptorEnd = 0x0D;

} // namespace

bool JQO_dBaseDBF::IsAcceptedVersion(Byte version)
{
    switch (version) {
    case 0x03:
    case 0x04:
    case 0x30:
    case 0x83:
    case 0x8B:
    case 0xF5:
        return true;
    default:
        return false;
    }
}

JQO_dBaseDBF::JQO_dBaseDBF(const String& fileName, bool readWrite, bool shared, const String& password)
    : JQO_DiskFile(DefaultExtension(fileName, ".DBF"), readWrite, shared)
{
    if (!FileFound())
        RaiseError(jq6_cnst::SFileNotFound);
    ReadPassword = password;
    WritePassword = password;
    AliasName = UpperCaseLocale(BareFileName(FileName()));
    SetLockProtocol(lpDefault);

    Open();
    ReadHeaderImage();
    if (!IsAcceptedVersion(HeaderImage[0]))
        RaiseErrorAt(jq6_cnst::SInvalidHeader, 0);
    Version = HeaderImage[0];
    TakeHeaderFields();
    ChangeStamp = GetLE32(HeaderImage + 16);
    Encrypted = HeaderImage[15] != 0;
    if (!Encrypted && !password.empty())
        throw EPelmiraEncryption(Format(jq6_cnst::SPasswordForPlainFile, FileName()));
    if (Encrypted && password.empty())
        throw EPelmiraEncryption(Format(jq6_cnst::SNoPassword, FileName()));

    RecordNumber = 0;
    AtEOF = false;
    AtBOF = true;
    RecordCount = RecordCountFromSize();
    OpenedUnclean = static_cast<Integer>(GetLE32(HeaderImage + 4)) != RecordCount || HeaderImage[OpenChangesFlag] == 1;
    if (OpenedUnclean && shared)
        OpenedUnclean = HeaderUncleanUnderLock();
    OpenedWriteTime = LastWriteTime();
    changesByte_ = HeaderImage[OpenChangesFlag] == 1 ? 0 : HeaderImage[OpenChangesFlag];
    // This program repairs the header at its flush or close: the count at
    // once, the flag only once the index files are rebuilt (see
    // IndexesCurrent); until then it is set, whatever made the table unclean.
    if (OpenedUnclean && !shared && readWrite) {
        HeaderImage[OpenChangesFlag] = 1;
        changesMarked_ = true;
        HeaderDirty = true;
    }
    ReadDescriptors();
    HasMemoFile = Version == 0x83 || Version == 0x8B || Version == 0xF5 || (Version == 0x30 && HasMemoFlag != 0);
    if (!HasMemoFile && Version == 0x30 && HasMemoFields() &&
        FileExists(JQobjMemo::MemoFileName(FileName(), Version))) {
        // Other writers leave the flag unset although the fields and the
        // file are there: read the memos, and say so in the next header.
        HasMemoFile = true;
        HasMemoFlag = 0x02;
    }

    FieldList = std::make_unique<TStringList>(true);
    const std::size_t imageSize = static_cast<std::size_t>(RecordLength) + 1;
    RecordBuffer.assign(imageSize, ' ');
    RecordBuffer[imageSize - 1] = kEndOfFile;
    BeforeImage.assign(imageSize, ' ');
    CipherBuffer.assign(imageSize, ' ');
    FieldChanged.assign(static_cast<std::size_t>(FieldCount) + 1, 0);
    CurrentBuffer = RecordBuffer.data();
    HeaderDirty = false;
    RecordModified = false;
    FileLocked = false;
    TableState = tsBrowsing;

    RefreshHeader();
    // No one else sees an exclusively opened table, so its records are
    // kept in blocks: appended ones reach the file in batches, and records
    // read or written again cost no system call. A shared table keeps
    // blocks only while its table lock keeps other writers out.
    SetBlockCache(BlockCacheSize);
    StatusUpdate(stOpened, 0);
}

JQO_dBaseDBF::~JQO_dBaseDBF()
{
    // A destructor must not throw: a header that cannot be written now is lost
    // either way, and the file still has to be closed.
    try {
        if (!Closed()) {
            if (changesMarked_)
                SaveChanges();
            WriteHeaderLocked();
        }
    } catch (const Exception&) {
    }
    MemoFile.reset();
    FieldList.reset();
}

void JQO_dBaseDBF::ReadHeaderImage()
{
    if (ReadAt(0, HeaderImage, HeaderSize) < HeaderSize)
        RaiseError(jq6_cnst::SReadError);
}

void JQO_dBaseDBF::TakeHeaderFields()
{
    RecordCount = static_cast<Integer>(GetLE32(HeaderImage + 4));
    HeaderLength = GetLE16(HeaderImage + 8);
    RecordLength = GetLE16(HeaderImage + 10);
    HasProductionIndex = HeaderImage[28] & 0x01;
    HasMemoFlag = HeaderImage[28] & 0x02;
    DatabaseFlag = HeaderImage[28] & 0x04;

    // The descriptor area and record 1 must lie inside the header and the
    // file; a zero record length would make every record offset the same.
    const Integer area = Version == 0x30 ? Version30Area + 1 : 1;
    if (RecordLength < 1)
        RaiseErrorAt(jq6_cnst::SInvalidHeader, 10);
    if (HeaderLength < HeaderSize + area || HeaderLength > FileSize())
        RaiseErrorAt(jq6_cnst::SInvalidHeader, 8);
}

bool JQO_dBaseDBF::HeaderUncleanUnderLock()
{
    // Another writer may be between its record and its header, or have its
    // flag set around a record it rewrites: it holds the header lock until
    // its keys are in and its header written, so under that lock the two
    // agree and the flag is down, unless the writer was stopped. A record
    // lock this object holds does not keep it from the header lock: the
    // lock goes beside it, as an append's does.
    for (int attempt = 0; attempt < LockWaitMs / LockRetryMs; ++attempt) {
        bool nested = false;
        if (!TryLockHeaderForAppend(nested)) {
            SleepMs(LockRetryMs);
            continue;
        }
        TScopeExit unlock([&] { ReleaseHeaderForAppend(nested); });
        Byte image[HeaderSize];
        if (ReadAt(0, image, HeaderSize) != HeaderSize)
            return true;
        HeaderImage[OpenChangesFlag] = image[OpenChangesFlag];
        return static_cast<Integer>(GetLE32(image + 4)) != RecordCountFromSize() || image[OpenChangesFlag] == 1;
    }
    return true;
}

bool JQO_dBaseDBF::HeaderUncleanNow()
{
    Byte image[HeaderSize];
    if (ReadAt(0, image, HeaderSize) == HeaderSize &&
        static_cast<Integer>(GetLE32(image + 4)) == RecordCountFromSize() && image[OpenChangesFlag] != 1)
        return false;
    return HeaderUncleanUnderLock();
}

Integer JQO_dBaseDBF::RecordCountFromSize()
{
    const Integer size = FileSize();
    return size <= HeaderLength ? 0 : (size - HeaderLength) / RecordLength;
}

void JQO_dBaseDBF::ReadDescriptors()
{
    const Integer extra = Version == 0x30 ? Version30Area + 1 : 1;
    FieldCount = (HeaderLength - HeaderSize - extra) / DescriptorSize;
    const Integer length = FieldCount * DescriptorSize;
    Descriptors.assign(static_cast<std::size_t>(length), 0);
    if (length == 0)
        return;
    if (ReadAt(HeaderSize, Descriptors.data(), length) < length)
        RaiseError(jq6_cnst::SReadError);
    if (Encrypted)
        Encipher(ReadPassword, Descriptors.data(), Descriptors.data(), length, cdDecipher);
    // Some writers keep the 263-byte area of version 0x30 behind the
    // descriptors of other versions too and count it into the header
    // length: the terminator, not the length, ends the list.
    for (Integer f = 0; f < FieldCount; ++f) {
        if (Descriptors[static_cast<std::size_t>(f) * DescriptorSize] == kDescriptorEnd) {
            FieldCount = f;
            Descriptors.resize(static_cast<std::size_t>(f) * DescriptorSize);
            break;
        }
    }
}

void JQO_dBaseDBF::RefreshHeader()
{
    if (!SharedMode())
        return;
    Byte image[HeaderSize];
    if (ReadAt(0, image, HeaderSize) < HeaderSize)
        RaiseError(jq6_cnst::SReadError);
    std::memcpy(HeaderImage, image, HeaderSize);
    // Another writer may have changed the count, never the layout we opened with.
    RecordCount = RecordCountFromSize();
    ChangeStamp = GetLE32(HeaderImage + 16);
}

void JQO_dBaseDBF::WriteHeader()
{
    // Under the table lock the header waits for the lock's release (or the
    // flush, or the close): one write for a run of changes.
    if (!FileLocked)
        PutHeader();
}

void JQO_dBaseDBF::WriteHeaderLocked()
{
    if (!HeaderDirty || !ReadWrite() || Closed())
        return;
    if (!SharedMode()) {
        PutHeader();
        return;
    }
    // As an append writes it: the count is read again under the header
    // lock, so that another writer's records are neither lost from it nor
    // counted unmarked when that writer was stopped before its header.
    const bool nested = LockHeaderForAppend();
    TScopeExit releaseHeader([&] { ReleaseHeaderForAppend(nested); });
    RefreshHeader();
    if (!FileLocked)
        MarkUncountedRecords();
    PutHeader();
    SharedHeaderWritten();
}

void JQO_dBaseDBF::PutHeader()
{
    if (!ReadWrite() || !HeaderDirty)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    ChangeStamp = ((static_cast<Cardinal>(now.wHour) * 64 + now.wMinute) * 64 + now.wSecond) * 1024 +
                  now.wMilliseconds;
    HeaderImage[1] = static_cast<Byte>(now.wYear % 100);
    HeaderImage[2] = static_cast<Byte>(now.wMonth);
    HeaderImage[3] = static_cast<Byte>(now.wDay);
    PutLE32(HeaderImage + 4, static_cast<Cardinal>(RecordCount));
    HeaderImage[28] = static_cast<Byte>(HasProductionIndex | HasMemoFlag | DatabaseFlag);
    PutLE32(HeaderImage + 16, ChangeStamp);
    HeaderImage[15] = Encrypted ? 1 : 0;
    PutLE32(HeaderImage + 20, static_cast<Cardinal>(UserID));
    WriteAt(0, HeaderImage, HeaderSize);
    HeaderDirty = false;
}

void JQO_dBaseDBF::RaiseRecordNotInTable(Integer recordNumber) const
{
    throw EPelmiraError(Format(jq6_cnst::SRecordNotInTable, recordNumber, FileName()));
}

void JQO_dBaseDBF::GotoRecord(Integer position)
{
    if (RecordCount == 0) {
        RefreshHeader();
        if (RecordCount == 0) {
            AtEOF = true;
            AtBOF = true;
            return;
        }
    }
    if (position == 0)
        return;
    AtEOF = false;
    AtBOF = false;
    Integer target = 0;
    switch (position) {
    case grCurrent:
        target = RecordNumber;
        break;
    case grLast:
        target = RecordCount;
        break;
    case grFirst:
        target = 1;
        break;
    case grPrior:
        if (RecordNumber <= 1) {
            AtBOF = true;
            return;
        }
        target = RecordNumber - 1;
        break;
    case grNext:
        target = RecordNumber + 1;
        break;
    default:
        if (position < 0)
            RaiseRecordNotInTable(position);
        target = position;
    }
    if (target <= 0) // "current" with no current record
        RaiseRecordNotInTable(target);
    if (target > RecordCount) {
        RefreshHeader();
        if (target > RecordCount) {
            if (target - RecordCount > 1)
                RaiseRecordNotInTable(target);
            AtEOF = true;
            return;
        }
    }
    StatusUpdate(stBeforeRead, position);
    if (ReadAt(static_cast<Integer>(RecordOffset(target)), CurrentBuffer, RecordLength) < RecordLength)
        RaiseError(jq6_cnst::SReadError);
    if (Encrypted)
        Encipher(ReadPassword, CurrentBuffer, CurrentBuffer, RecordLength, cdDecipher);
    RecordNumber = target;
    StatusUpdate(stAfterRead, target);
    CopyBytes(BeforeImage.data(), CurrentBuffer, static_cast<std::size_t>(RecordLength));
}

const Byte* JQO_dBaseDBF::ImageToWrite()
{
    CipherBuffer[static_cast<std::size_t>(RecordLength)] = kEndOfFile;
    if (Encrypted) {
        Encipher(WritePassword, CurrentBuffer, CipherBuffer.data(), RecordLength, cdEncipher);
        return CipherBuffer.data();
    }
    if (CurrentBuffer == RecordBuffer.data())
        return CurrentBuffer; // already followed by 0x1A
    std::memcpy(CipherBuffer.data(), CurrentBuffer, static_cast<std::size_t>(RecordLength));
    return CipherBuffer.data();
}

bool JQO_dBaseDBF::TryLockHeaderForAppend(bool& nested)
{
    // The one lock slot of the file may hold this writer's record lock (an
    // edited record is appended as a copy, say). The header byte is then
    // locked beside it in the system, so the append does not wait for a
    // lock it holds itself.
    if (headerBeside_ > 0) {
        nested = false;
        ++headerBeside_;
        return true;
    }
    const bool beside = SharedMode() && !FileLocked && LockCount() > 0 &&
                        !(LockOffset() == LockTop && LockLength() == 1);
    nested = !beside;
    if (!beside)
        return LockHeader();
    if (!LockBytes(Handle(), LockTop, 1))
        return false;
    headerBeside_ = 1;
    return true;
}

bool JQO_dBaseDBF::LockHeaderForAppend()
{
    // Two writers that both went on without the header lock would take the
    // same record number: wait for it as the memo and index locks do.
    for (int attempt = 0; attempt < LockWaitMs / LockRetryMs; ++attempt) {
        bool nested = false;
        if (TryLockHeaderForAppend(nested))
            return nested;
        SleepMs(LockRetryMs);
    }
    RaiseError(jq6_cnst::SCanNotLock);
}

void JQO_dBaseDBF::ReleaseHeaderForAppend(bool nested)
{
    if (nested)
        ReleaseLock();
    else if (--headerBeside_ == 0)
        UnlockBytes(Handle(), LockTop, 1);
}

void JQO_dBaseDBF::Append()
{
    const bool nested = LockHeaderForAppend();
    {
        // The lock goes by hand at the end, by the scope only on an error:
        // a scope's exit looks up the errors in flight, which every record
        // appended would pay.
        TScopeExit releaseHeaderOnError([&] { ReleaseHeaderForAppend(nested); });
        // Counted once written: a record the disk had no room for is not in the table.
        LastAppended = 0;
        // A record whose keys or header did not follow goes again, before
        // the header lock does.
        TScopeExit takeBack([&] {
            if (LastAppended > 0)
                TakeBackAppend(LastAppended);
            LastAppended = 0;
        });
        StatusUpdate(stBeforeWrite, 0);
        RecordModified = true;
        HeaderDirty = true;
        RefreshHeader();
        if (!FileLocked)
            MarkUncountedRecords();
        CurrentBuffer[0] = ' ';
        const Int64 offset = RecordOffset(RecordCount + 1);
        if (offset + RecordLength + 1 > std::numeric_limits<Integer>::max())
            RaiseError(jq6_cnst::SWriteError);
        WriteAt(static_cast<Integer>(offset), ImageToWrite(), RecordLength + 1);
        ++RecordCount;
        RecordNumber = RecordCount;
        LastAppended = RecordNumber;
        // The new record's lock may lie past the table lock held.
        if (ContentsHeld() &&
            !LockKeepsWritersOut(static_cast<Cardinal>(LockOffset()), static_cast<Cardinal>(LockLength())))
            HoldContents(false);
        AtEOF = false;
        AtBOF = false;
        // The keys go in before a shared table's header counts the record,
        // both under the header lock: a writer stopped between them leaves
        // a count the file size contradicts, which the next open sees.
        StatusUpdate(stAfterWrite, 0);
        WriteSharedHeader();
        takeBack.Dismiss();
        releaseHeaderOnError.Dismiss();
    }
    ReleaseHeaderForAppend(nested);
    if (AutoFlush)
        Flush();
    CopyBytes(BeforeImage.data(), CurrentBuffer, static_cast<std::size_t>(RecordLength));
}

void JQO_dBaseDBF::RefuseWriteOverAnother(Integer recordNumber) const
{
    if (recordNumber >= 1 && recordNumber <= RecordCount && recordNumber != RecordNumber)
        throw EPelmiraError(Format(jq6_cnst::SWriteNotRead, recordNumber, FileName()));
}

void JQO_dBaseDBF::WriteRecordAt(Integer recordNumber)
{
    RefuseWriteOverAnother(recordNumber);
    StatusUpdate(stBeforeWrite, recordNumber);
    if (recordNumber > RecordCount || recordNumber <= 0) {
        Append();
        return;
    }
    HeaderDirty = true;
    if (SharedMode() && ReadWrite()) {
        // The flag is up from before the record is written until its keys
        // are in, under the header lock (which openers take to read it).
        const bool nested = LockHeaderForAppend();
        TScopeExit releaseHeader([&] { ReleaseHeaderForAppend(nested); });
        RefreshHeader();
        if (!FileLocked)
            MarkUncountedRecords();
        const bool marked = MarkSharedChange();
        WriteAt(static_cast<Integer>(RecordOffset(recordNumber)), ImageToWrite(), RecordLength);
        RecordNumber = recordNumber;
        StatusUpdate(stAfterWrite, recordNumber);
        EndSharedChange(marked);
    } else {
        WriteAt(static_cast<Integer>(RecordOffset(recordNumber)), ImageToWrite(), RecordLength);
        RecordNumber = recordNumber;
        StatusUpdate(stAfterWrite, recordNumber);
    }
    if (AutoFlush)
        Flush();
    CopyBytes(BeforeImage.data(), CurrentBuffer, static_cast<std::size_t>(RecordLength));
}

void JQO_dBaseDBF::StatusUpdate(int code, Integer)
{
    if (code == stAfterRead || code == stAfterWrite) {
        RecordModified = false;
        if (TableState != tsChangingPassword)
            TableState = tsBrowsing;
    }
}

void JQO_dBaseDBF::StatusReport(Integer, Integer, Integer)
{
}

void JQO_dBaseDBF::WriteSharedHeader()
{
    // Nobody else sees an exclusively opened file, and its record count is
    // taken from the file size on open: its header waits for the flush or
    // the close, which saves a write per record.
    if (SharedMode())
        WriteHeader();
}

void JQO_dBaseDBF::WriteAt(Integer offset, const void* buffer, Integer length)
{
    if (offset >= HeaderLength && length > 0)
        MarkChanges();
    JQO_DiskFile::WriteAt(offset, buffer, length);
}

void JQO_dBaseDBF::MarkChanges()
{
    if (changesMarked_ || SharedMode() || !ReadWrite() || Closed())
        return;
    // The header on disk keeps its count until the changes are saved: with
    // records appended, it then disagrees with the size as well.
    Byte image[HeaderSize];
    std::memcpy(image, HeaderImage, HeaderSize);
    image[OpenChangesFlag] = 1;
    WriteThrough(0, image, HeaderSize);
    HeaderImage[OpenChangesFlag] = 1;
    changesMarked_ = true;
}

void JQO_dBaseDBF::MarkUncountedRecords()
{
    // Every writer has its header written before it lets the header lock
    // go: a count the size contradicts now was left by a writer stopped
    // between its record and its header, whose keys may be missing. This
    // writer's header will count those records; the flag keeps what the
    // count would no longer tell.
    if (!SharedMode() || !ReadWrite() || HeaderImage[OpenChangesFlag] == 1 ||
        static_cast<Integer>(GetLE32(HeaderImage + 4)) == RecordCount)
        return;
    const Byte on = 1;
    WriteThrough(OpenChangesFlag, &on, 1);
    HeaderImage[OpenChangesFlag] = 1;
}

bool JQO_dBaseDBF::MarkSharedChange()
{
    // Left by a writer that was stopped: it stays until the table is
    // opened alone and its index files rebuilt.
    if (HeaderImage[OpenChangesFlag] == 1)
        return false;
    const Byte on = 1;
    WriteThrough(OpenChangesFlag, &on, 1);
    return true;
}

void JQO_dBaseDBF::WithSharedChangesMarked(const std::function<void()>& work)
{
    RefreshHeader();
    if (!FileLocked)
        MarkUncountedRecords();
    const bool marked = MarkSharedChange();
    // Records read meanwhile bring the header in again, flag up.
    const Byte off = HeaderImage[OpenChangesFlag];
    work();
    if (marked) {
        WriteThrough(OpenChangesFlag, &off, 1);
        HeaderImage[OpenChangesFlag] = off;
    }
}

void JQO_dBaseDBF::EndSharedChange(bool marked)
{
    // The header goes out with the flag as it was; under the table lock
    // the header waits for the lock's release, the flag does not.
    WriteSharedHeader();
    if (marked && HeaderDirty) {
        const Byte off = HeaderImage[OpenChangesFlag];
        WriteThrough(OpenChangesFlag, &off, 1);
    }
}

void JQO_dBaseDBF::SaveChanges()
{
    if (!changesMarked_ || Closed())
        return;
    const bool current = !keepFlag_ && IndexesCurrent();
    WritePending();
    if (!current) {
        // Records and count reach the file; the flag stays up, so that the
        // next open rebuilds the index files or refuses them.
        if (HeaderDirty)
            WriteHeader();
        WritePending();
        return;
    }
    HeaderImage[OpenChangesFlag] = changesByte_;
    HeaderDirty = true;
    WriteHeader();
    WritePending();
    changesMarked_ = false;
    ChangesSaved();
}

void JQO_dBaseDBF::SaveBeforeExit()
{
    WriteHeaderLocked();
    JQO_DiskFile::SaveBeforeExit();
}

void JQO_dBaseDBF::PendingWriteFailed()
{
    // The header waiting in the blocks was not written (see
    // JQO_DiskFile::HeadLength): it goes again at the next header write.
    // Appended records that did not reach the file are not in the table:
    // the count follows the whole records on disk, and a record cut short
    // is cut off.
    HeaderDirty = true;
    const Integer onDisk = RecordCountFromSize();
    if (onDisk >= RecordCount)
        return;
    RecordCount = onDisk;
    if (RecordNumber > RecordCount)
        RecordNumber = RecordCount;
    try {
        Truncate(static_cast<Integer>(RecordOffset(RecordCount + 1)));
    } catch (const Exception&) {
        // the count already ignores the partial record
    }
}

bool JQO_dBaseDBF::Close()
{
    if (Closed())
        return true;
    // The header and the collected records wait in memory until here: their
    // writes may fail, and the caller hears of it (a destructor could only
    // swallow it). The file is closed all the same.
    std::exception_ptr failure;
    const auto attempt = [&](auto&& work) {
        try {
            work();
        } catch (const Exception&) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    attempt([&] { WritePending(); });
    attempt([&] {
        // The flag goes only once the records are on disk.
        if (!failure && changesMarked_)
            SaveChanges();
        WriteHeaderLocked();
    });
    HeaderDirty = false;
    attempt([&] {
        if (MemoFile)
            MemoFile->Close();
    });
    attempt([&] { JQO_DiskFile::Close(); });
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void JQO_dBaseDBF::Flush()
{
    WriteHeaderLocked();
    JQO_DiskFile::Flush();
    if (HasMemoFile) {
        if (JQobjMemo* memo = OpenMemoFile())
            memo->Flush();
    }
    StatusUpdate(stAfterFlush, RecordNumber);
    // The index files are written by now (the handler's flush status).
    SaveChanges();
}

bool JQO_dBaseDBF::Rename(const String& newName)
{
    // The memo file is found under the table's old name, so it is opened
    // before the table moves; a missing memo file stops the rename early.
    JQobjMemo* memo = HasMemoFile ? OpenMemoFile() : nullptr;
    const bool renamed = JQO_DiskFile::Rename(newName);
    if (renamed && memo)
        memo->Rename(FileName());
    return renamed;
}

bool JQO_dBaseDBF::HasMemoFields() const
{
    for (Integer f = 1; f <= FieldCount; ++f) {
        const Byte type = Descriptor(f)[11];
        if (type == 'M' || type == 'G')
            return true;
    }
    return false;
}

JQobjMemo* JQO_dBaseDBF::OpenMemoFile()
{
    if (MemoFile)
        return MemoFile.get();
    std::unique_ptr<JQobjMemo> memo;
    switch (Version) {
    case 0x83:
        memo = std::make_unique<JQobjMemo>(this, Version, SharedMode(), ReadWrite(), ReadPassword, FileName());
        break;
    case 0x8B:
        memo = std::make_unique<JQobjMemo4>(this, Version, SharedMode(), ReadWrite(), ReadPassword, FileName());
        break;
    case 0xF5:
        memo = std::make_unique<JQobjFXMemo20>(this, Version, SharedMode(), ReadWrite(), ReadPassword, FileName());
        break;
    case 0x30:
        if (HasMemoFlag)
            memo = std::make_unique<JQobjFXMemo20>(this, Version, SharedMode(), ReadWrite(), ReadPassword,
                                                   FileName());
        break;
    default:
        break;
    }
    if (!memo)
        return nullptr;
    memo->SetLockProtocol(LockProtocol);
    memo->ReadPassword = ReadPassword;
    memo->WritePassword = WritePassword;
    memo->EncipherFlag = true;
    MemoFile = std::move(memo);
    return MemoFile.get();
}

TjqLockRanges LockRangesOf(TjqLokProtocol protocol)
{
    switch (protocol) {
    case lpDB4Lock: return {0x40000000, 0xEFFFFFFF, 0xB0000000};
    case lpClipLock: return {1000000000, 1000000000, 1000000000};
    case lpDefault:
    case lpFoxLock:
    default: return {0x40000000, 0x7FFFFFFE, 0x3FFFFFFF};
    }
}

void JQO_dBaseDBF::SetLockProtocol(TjqLokProtocol protocol)
{
    LockProtocol = protocol;
    const TjqLockRanges ranges = LockRangesOf(protocol);
    LockBase = ranges.Base;
    LockTop = ranges.Top;
    LockSpan = ranges.Span;
    if (MemoFile)
        MemoFile->SetLockProtocol(protocol);
}

bool JQO_dBaseDBF::LockSpanAt(Cardinal offset, Cardinal length)
{
    if (FileLocked) {
        AddLockNesting();
        return true;
    }
    return LockRange(offset, length);
}

bool JQO_dBaseDBF::LockHeader()
{
    return LockSpanAt(LockTop, 1);
}

bool JQO_dBaseDBF::LockTable()
{
    return LockTableSpan(LockBase, LockSpan);
}

bool JQO_dBaseDBF::LockTableWhole()
{
    return LockTableSpan(0, WholeFileLength);
}

bool JQO_dBaseDBF::LockTableSpan(Cardinal offset, Cardinal length)
{
    const bool wasLocked = FileLocked;
    const bool result = LockSpanAt(offset, length);
    if (!wasLocked) {
        FileLocked = result;
        if (result) {
            RefreshHeader();
            if (LockKeepsWritersOut(offset, length)) {
                MarkUncountedRecords();
                HoldContents(true);
            }
        }
    }
    return result;
}

Int64 JQO_dBaseDBF::RecordLockOffset(Integer recordNumber, bool topLocks) const
{
    const Int64 n = recordNumber;
    switch (LockProtocol) {
    case lpDB4Lock: return static_cast<Int64>(LockTop) - n - 1;
    case lpClipLock: return static_cast<Int64>(LockBase) + n;
    case lpDefault:
    case lpFoxLock:
    default:
        return topLocks ? static_cast<Int64>(LockTop) - n
                        : static_cast<Int64>(LockBase) + HeaderLength + (n - 1) * RecordLength;
    }
}

bool JQO_dBaseDBF::LockKeepsWritersOut(Cardinal offset, Cardinal length) const
{
    // Another writer takes the header lock to append and a record lock to
    // write a record (in either layout, whether or not it has an index
    // open); past 4 GiB the record locks wrap and may fall outside.
    const auto inside = [&](Int64 at) { return at >= offset && at < static_cast<Int64>(offset) + length; };
    if (!inside(LockTop))
        return false;
    for (const Integer n : {Integer(1), std::max<Integer>(RecordCount, 1)})
        for (const bool top : {false, true})
            if (!inside(RecordLockOffset(n, top)))
                return false;
    return true;
}

bool JQO_dBaseDBF::LockRecord()
{
    const Int64 offset = RecordLockOffset(RecordNumber, UsesTopRecordLocks());
    return LockSpanAt(static_cast<Cardinal>(offset), 1);
}

void JQO_dBaseDBF::ReleaseLock()
{
    if (!FileLocked || LockCount() > 1) {
        Unlock();
        return;
    }
    // Blocks read under the table lock are good only while it is held.
    HoldContents(false);
    FileLocked = false;
    // The header write that waited for the lock goes out before the lock
    // does: the next writer to take it finds count and size agreeing.
    TScopeExit unlock([this] { Unlock(); });
    const bool waited = HeaderDirty;
    WriteHeader();
    if (waited && SharedMode())
        SharedHeaderWritten();
}
