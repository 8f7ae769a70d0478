#pragma once
// The table as the data set sees it: the open index files and the current
// tag, navigation in tag or record-number order with deleted and filtered
// records hidden, seeks, key ranges, index upkeep on every append and
// record write, emptying and reindexing, record search for locate and
// lookup, and a read-ahead cache of records for scans in record order.
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>
#include "dbase/jq6_dbf.h"

class JQobjIndexFile;
class JQobjIndexKeyData;
class JQobjIndexTag;
class TjqExpHandler;

class JQO_dBHandler : public JQO_dBaseFld {
public:
    static constexpr int MaxIndexFiles = 63;
    static constexpr Integer CacheBytes = 32768;

    JQO_dBHandler(const String& fileName, bool readWrite, bool shared, const String& password = String());
    ~JQO_dBHandler() override;

    // JQO_DiskFile
    Integer ReadAt(Integer offset, void* buffer, Integer length) override;
    bool Rename(const String& newName) override;
    void WriteAt(Integer offset, const void* buffer, Integer length) override;
    // The table
    void Append() override;
    void StatusUpdate(int code, Integer value) override;
    void GotoRecord(Integer position) override;
    void WriteRecordAt(Integer recordNumber) override;
    // Records written so far: counted as each reaches the file, before its
    // keys go in, so a write that failed after it shows in the count.
    Int64 RecordWrites() const { return recordWrites_; }
    void SetLockProtocol(TjqLokProtocol protocol) override;
    bool UsesTopRecordLocks() const override { return IndexFiles[0] != nullptr; }

    // Seeks a key text in the current tag (ExactMatch and SoftSeek apply).
    virtual bool SeekKey(const String& key);
    // The record SeekKey(key) would stand on, found in the current tag
    // alone (ExactMatch applies): 0 where SeekKey would find none. No
    // record is read, so the records the seek would pass over (hidden by a
    // filter or as deleted) are not passed: the answer holds while
    // ShowsEveryRecord(). The handler's record and image stay as they were;
    // the tag stands on the entry found, so a move in tag order is to go
    // from a record gone to first.
    Integer SeekKeyRecord(const String& key);
    // Whether walks and seeks pass no record of the table: no filter is on,
    // and deleted records are shown or the file holds none (read through in
    // large pieces). A table shared with others, or enciphered, counts as
    // hiding some.
    bool ShowsEveryRecord();
    // Rewrites the records (numbers in ascending order, one may come again):
    // each is gone to, change() edits the image, and it is written as
    // WriteRecordAt writes it, keys and filter included. In a table opened
    // exclusively, records near each other are read in one piece and the
    // piece written back in one, rather than a system call each way a
    // record. change() must not move or write. A number outside the table
    // raises before anything is written.
    void RewriteRecords(const std::vector<Integer>& records, const std::function<void()>& change);
    // Record number of the key in the named tag, found exactly without
    // moving; 0 when absent, -1 when there is no such tag. For the library's
    // users (through TPelmiraDataSet::Handler()); the program seeks its own
    // way.
    virtual Integer FindKeyInTag(const String& key, const String& tagName);
    virtual void Skip(Integer count);
    virtual bool RecordAccepted();
    virtual bool LockIndexes();
    // For the library's users (through TPelmiraDataSet::Handler()): the
    // program's tables are not enciphered.
    virtual void SetPassword(const String& password);

    void UnlockIndexes();
    // 0 when opened, -1 when a file of that name is already open. An index
    // file that may miss changes of the table (the table was not closed
    // cleanly, or the index file is older than the table's last change by
    // more than a file system's time step) is never used as it is: a table
    // opened exclusively for writing rebuilds it, any other raises
    // SIndexOutOfDate naming it.
    Integer OpenIndexFile(const String& name);
    // Names separated by "," or ";" (double quotes keep them together).
    Integer OpenIndexFiles(const String& names, const String& tagName);
    void CloseIndexFiles();
    JQobjIndexFile* IndexFileAt(int place) const; // 1-based
    JQobjIndexTag* TagByNumber(Integer n) const;
    // The index file place of the tag selected; 0 for record-number order.
    Integer SelectTag(const String& name, bool keepPosition);
    void Reindex();
    void Zap();
    // Index upkeep deferred (a table opened exclusively only; no effect on a
    // shared one, whose indexes others read): records are appended and
    // written in natural order, which is selected, without their keys
    // reaching the open index files' tags; the tags are then rebuilt from
    // the table in one pass, cheaper than keeping them up to date record by
    // record. The rebuild comes when the deferral is switched off, and
    // before anything reads a tag: a tag is selected or searched, index
    // files are closed or another password is set. A locate meanwhile scans
    // the records.
    void DeferIndexUpkeep(bool on);
    bool IndexUpkeepDeferred() const { return upkeepDeferred_; }
    // Writes what the table's block cache and the index files' page caches
    // hold and gives their memory back, with the records a walk read ahead,
    // for a table that stays open but will hardly be used again; they fill
    // again on use.
    void ReleaseCaches();
    bool SetRange(const String& low, const String& high, bool partial, bool highInclusive, bool lowInclusive);
    void SetFilterExpression(const String& text, bool caseInsensitive, bool partial);
    void SetFilterActive(bool on);
    void RebuildFilter();
    // The handler's own record cache for scans in record order (these hide
    // the disk file's read-ahead window, which the handler leaves off).
    void SetReadAhead(bool on);
    // The key a record holding these values (filled into the fields in the
    // order the key expression first names them) would have.
    String BuildSeekKey(const Variant& values, Integer highIndex, const String& keyExpression);
    bool LocateRecord(const String& fields, const Variant& values, Integer startRecord, bool partial,
                      bool caseInsensitive);

    JQobjIndexTag* CurrentTag = nullptr;
    String CurrentTagName;
    std::array<std::unique_ptr<JQobjIndexFile>, MaxIndexFiles> IndexFiles;
    Integer CacheStart = -1;
    Integer CacheEnd = 0;
    std::vector<Byte> CacheBuffer;
    Integer CacheRecords = 0;
    Integer CacheSize = 0;
    bool ReadAhead = false;
    bool ReadAheadAllowed = true;
    bool Found = false;
    bool Positioned = false;
    bool OutOfOrder = false;
    std::unique_ptr<TjqHugeSet> FilterSet;
    std::unique_ptr<TjqExpHandler> FilterExpression;
    String FilterText;
    bool FilterSwitchedOn = false;
    bool FilterActive = false;
    // Bytes of records a walk in tag order holds at a time (see below).
    // A laid-out walk of a million records is as fast with 2 MiB as with
    // twice that: its reads of the table grow by a fifteenth.
    Integer WalkBytes = 2 * 1024 * 1024;

private:
    // A walk in tag order of a table opened exclusively reads its records
    // ahead: once it has gone on for a while, the records of the next
    // entries of the tag (a batch that grows up to WalkBytes of records)
    // are read in file order, neighbours in one read, and the walk's reads
    // are served from them. Any other move lets them go; a record written
    // meanwhile is written into them too.
    void ReadWalkAhead(Integer direction, Integer target);
    // Past the last of the records (ascending, from first on) that lie
    // within gap bytes of the one before and limit bytes of the first: the
    // ones read in one piece.
    std::size_t NearRecordsEnd(const std::vector<Integer>& records, std::size_t first, Int64 gap, Int64 limit) const;
    void DropWalkAhead();
    bool ServeFromWalk(Integer offset, void* buffer, Integer length);
    void WriteIntoWalk(Integer offset, const void* buffer, Integer length);
    // The piece RewriteRecords holds: its records are read from it and
    // written into it, and it goes to the file in one write.
    std::vector<Byte> rewritePiece_;
    Int64 rewriteStart_ = -1;
    Int64 rewriteEnd_ = -1;
    bool InRewritePiece(Integer offset, Integer length) const
    {
        return rewriteStart_ >= 0 && offset >= rewriteStart_ && length > 0 &&
               static_cast<Int64>(offset) + length <= rewriteEnd_;
    }
    std::vector<Byte> walkRecords_;
    std::unordered_map<Integer, Integer> walkSlots_; // record number -> its place in walkRecords_
    std::vector<Integer> walkOrder_;
    std::vector<Byte> walkRun_;
    Integer walkSteps_ = 0;
    Integer walkBatch_ = 0;
    Integer walkBatches_ = 0;
    Integer walkDirection_ = 0;
    // A walk that goes on past three batches over a table more than four
    // WalkBytes long has the records of the rest of it laid out in its
    // order first: the tag is walked ahead once to give each record its
    // run, one pass over the table in file order deals the records of
    // each WalkBytes of it by run (a run: WalkBytes of records in walk
    // order) and writes them to a temporary file (deleted when closed,
    // made only where the volume keeps as much again free), and the walk
    // then reads a run at a time, a piece of it from each part of the
    // table. A batch of records spread over the table costs about a read
    // of all of it; the layout costs about three, in few system calls.
    // A record written meanwhile is read from the table from then on; a
    // turn of the walk, or any other move, lets the layout go.
    bool SpreadWalk(Integer direction, Integer target);
    bool LoadSpreadRun(Integer run);
    void DropSpread();
    static constexpr Cardinal NoRun = 0xFFFFFFFFu;
    // Record number -> the run that holds it (NoRun: read from the table),
    // held for every record of the table while the layout lasts: a byte a
    // record while the runs fit one (a table of a million records has some
    // fifty), two or four beyond. A run's records lie in its pieces in file
    // order, so a record is found in the run loaded by its number: its
    // place in the walk is not kept.
    class RunMap {
    public:
        void Assign(std::size_t records, std::size_t runs)
        {
            width_ = runs < 0xFFu ? 1 : runs < 0xFFFFu ? 2 : 4;
            bytes_.assign(records * width_, 0xFF);
        }
        void Clear() { std::vector<Byte>().swap(bytes_); }
        std::size_t Size() const { return bytes_.size() / width_; }
        Cardinal operator[](std::size_t record) const
        {
            const Byte* p = bytes_.data() + record * width_;
            switch (width_) {
            case 1:
                return p[0] == 0xFFu ? NoRun : p[0];
            case 2: {
                const Cardinal run = p[0] | static_cast<Cardinal>(p[1]) << 8;
                return run == 0xFFFFu ? NoRun : run;
            }
            default:
                return p[0] | static_cast<Cardinal>(p[1]) << 8 | static_cast<Cardinal>(p[2]) << 16 |
                       static_cast<Cardinal>(p[3]) << 24;
            }
        }
        void Set(std::size_t record, Cardinal run)
        {
            Byte* p = bytes_.data() + record * width_;
            for (std::size_t k = 0; k < width_; ++k)
                p[k] = static_cast<Byte>(run >> (8 * k));
        }

    private:
        std::vector<Byte> bytes_;
        std::size_t width_ = 4;
    };
    RunMap spreadRunOf_;
    std::vector<std::vector<std::pair<Int64, Integer>>> spreadPieces_; // run -> its pieces (offset, bytes)
    // The records of the run loaded, ascending (as its pieces hold them);
    // record i's image is image i of walkRecords_.
    std::vector<Integer> spreadRecords_;
    // The places in spreadRecords_ of the run's records in the order the
    // walk comes to them (taken from the tag a part of the run at a time,
    // from the record the walk stands on), and the next one: the walk
    // finds each image without a search and its next ones are fetched
    // into the processor's cache ahead of the copy.
    std::vector<Integer> spreadOrder_;
    std::size_t spreadNext_ = 0;
    void OrderSpreadRun(Integer first);
    // Records written since they were laid out, a bit each: they are read
    // from the table from then on.
    std::vector<UInt64> spreadStale_;
    Integer spreadStaleCount_ = 0; // marks set in spreadStale_
    std::vector<Byte> spreadPiece_;
    void* spreadFile_ = nullptr;
    Integer spreadLoaded_ = -1; // the run loaded
    Integer spreadRunRecords_ = 0;
    // The index file whose page cache the layout keeps small, and the
    // places it held before (restored when the layout goes, which it does
    // before the index files close; found among the open ones then).
    const JQobjIndexFile* spreadCacheFile_ = nullptr;
    std::size_t spreadCachePages_ = 0;
    // The index files' last-write times follow the table's changes.
    void ChangesSaved() override;
    // A shared table's header that waited, written (as its table lock
    // goes, at a flush or before the index files close): dated after it,
    // the index files do not look older than the table.
    void SharedHeaderWritten() override { TouchIndexFiles(); }
    // Closing index files: a shared table's waiting header goes out first.
    void WriteHeaderBeforeIndexesClose();
    // An index file rebuilt as it was opened repairs a table opened unclean;
    // until one is, its flag stays. So it does while an open index file is
    // damaged: its changes since the damage was found are dropped.
    bool IndexesCurrent() const override;
    bool uncleanRepaired_ = false;
    // The latest last-write time (as the volume dated it) of the files of
    // that repair: the table dates itself after it (see ChangesSaved).
    Int64 repairedAt_ = 0;
    // An index file failed to be rebuilt or saved: the table's flag is set
    // on disk and stays set for as long as this object is open.
    void IndexesFailed();
    bool indexesBehind_ = false;
    void TouchIndexFiles();
    // Runs work with the whole-file lock of every open index file and the
    // header lock held; raises "Can not Lock file %s" naming a file whose
    // lock stayed refused.
    void WithRebuildLocks(const std::function<void()>& work);
    // Runs work with every open index file's lock (taken by tryIndexLock,
    // one attempt each) and, where asked, the header lock held: all of them
    // or none, tried again up to the lock wait; raises "Can not Lock file
    // %s" naming the one that stayed refused.
    void WithLocksAllAtOnce(const std::function<bool(JQobjIndexFile&)>& tryIndexLock, bool header,
                            const std::function<void()>& work);
    // Deals with what a rebuild stopped midway left beside the index file;
    // true when the index file was there only beside (see the .cpp): it is
    // to be rebuilt, or refused.
    bool SettleStoppedRebuild(const String& path);
    // The index file at path, of the kind kind's extension names, opened
    // as the table is; none for another extension.
    std::unique_ptr<JQobjIndexFile> OpenIndexOfKind(const String& kind, const String& path);
    // The index file may miss changes of the table (see OpenIndexFile).
    bool IndexOutOfDate(const String& path);
    // Records this object wrote, and how many it had written when each
    // index file (upper-case name) was closed: a file opened again after
    // writes it did not take misses them, though it may be dated within
    // the table's time step.
    Int64 recordWrites_ = 0;
    std::unordered_map<String, Int64> writesAtIndexClose_;
    // Undoes an append whose record was written but whose keys were not.
    void TakeBackAppend(Integer recordNumber) override;
    // Runs a record write with the index locks and a shared table's header
    // lock held, and dates the index files after it.
    void WithWriteLocks(const std::function<void()>& work);
    // The table's append and its keys.
    void AppendWithKeys();
    // Runs over every record of the order the filter and locate scans use.
    template <class F>
    void ScanRecords(F&& visit);
    bool EvaluateFilter();
    Integer NextFilterRecord(Integer position);
    bool KeyMatches(const String& key);
    void ClearFilterOptions();
    std::unique_ptr<JQobjIndexKeyData> seekKey_; // reused by every seek
    // The key expression BuildSeekKey compiled last, and the fields it names.
    std::unique_ptr<TjqExpHandler> seekExpression_;
    String seekExpressionText_;
    String seekFieldNames_;
    bool upkeepDeferred_ = false;
    bool filterCaseInsensitive_ = false;
    bool filterPartial_ = false;
};
