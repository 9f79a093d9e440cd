#pragma once
// A LevelDB environment that reads a folder from disk and keeps every change in memory, so that
// Debian's LevelDB, which has no read-only mode, can open a folder again and again and find the
// same bytes each time: what opening writes (the table of a recovered log, a new MANIFEST and
// CURRENT, the LOCK and LOG files) goes to an in-memory overlay, a removal only hides the file.
// Appends to an existing file (a reused log) go to a sink nothing reads back while it is open.
// One instance serves one open of the database.
#include <leveldb/env.h>
#include <leveldb/helpers/memenv.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kovra::bench {

class ReadOnlyLevelDBEnv : public leveldb::EnvWrapper {
public:
    ReadOnlyLevelDBEnv() : EnvWrapper(leveldb::Env::Default()), memory_(leveldb::NewMemEnv(leveldb::Env::Default())) {}

    leveldb::Status NewSequentialFile(const std::string& name, leveldb::SequentialFile** result) override
    {
        if (memory_->FileExists(name)) return memory_->NewSequentialFile(name, result);
        if (hidden_.contains(name)) return leveldb::Status::NotFound(name);
        return target()->NewSequentialFile(name, result);
    }
    leveldb::Status NewRandomAccessFile(const std::string& name, leveldb::RandomAccessFile** result) override
    {
        if (memory_->FileExists(name)) return memory_->NewRandomAccessFile(name, result);
        if (hidden_.contains(name)) return leveldb::Status::NotFound(name);
        return target()->NewRandomAccessFile(name, result);
    }
    leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override
    {
        hidden_.insert(name);
        return memory_->NewWritableFile(name, result);
    }
    leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override
    {
        if (memory_->FileExists(name)) return memory_->NewAppendableFile(name, result);
        return memory_->NewWritableFile(name + ".appended", result);
    }
    bool FileExists(const std::string& name) override
    {
        return memory_->FileExists(name) || (!hidden_.contains(name) && target()->FileExists(name));
    }
    leveldb::Status GetChildren(const std::string& folder, std::vector<std::string>* result) override
    {
        std::vector<std::string> onDisk, inMemory;
        leveldb::Status status = target()->GetChildren(folder, &onDisk);
        if (!status.ok()) return status;
        memory_->GetChildren(folder, &inMemory);
        result->clear();
        for (const std::string& child : onDisk)
            if (!hidden_.contains(folder + "/" + child)) result->push_back(child);
        for (const std::string& child : inMemory)
            if (std::find(result->begin(), result->end(), child) == result->end()) result->push_back(child);
        return leveldb::Status::OK();
    }
    leveldb::Status RemoveFile(const std::string& name) override
    {
        if (memory_->FileExists(name)) memory_->RemoveFile(name);
        hidden_.insert(name);
        return leveldb::Status::OK();
    }
    leveldb::Status CreateDir(const std::string&) override { return leveldb::Status::OK(); }
    leveldb::Status RemoveDir(const std::string&) override { return leveldb::Status::OK(); }
    leveldb::Status GetFileSize(const std::string& name, uint64_t* size) override
    {
        if (memory_->FileExists(name)) return memory_->GetFileSize(name, size);
        if (hidden_.contains(name)) return leveldb::Status::NotFound(name);
        return target()->GetFileSize(name, size);
    }
    // LevelDB renames only files it wrote itself (a temporary CURRENT).
    leveldb::Status RenameFile(const std::string& from, const std::string& to) override
    {
        if (!memory_->FileExists(from)) return leveldb::Status::NotSupported("rename of a file on disk", from);
        return memory_->RenameFile(from, to);
    }
    leveldb::Status LockFile(const std::string& name, leveldb::FileLock** lock) override
    {
        return memory_->LockFile(name, lock);
    }
    leveldb::Status UnlockFile(leveldb::FileLock* lock) override { return memory_->UnlockFile(lock); }
    leveldb::Status NewLogger(const std::string& name, leveldb::Logger** result) override
    {
        return memory_->NewLogger(name, result);
    }

private:
    std::unique_ptr<leveldb::Env> memory_;
    std::set<std::string> hidden_; // files on disk that this open replaced or removed
};

} // namespace kovra::bench
