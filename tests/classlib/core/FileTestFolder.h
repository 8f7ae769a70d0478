#pragma once
// A fresh folder under the temporary directory for one test, removed with
// everything in it when the test ends.
#include <gtest/gtest.h>
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"

class FileTestFolder : public testing::Test {
protected:
    void SetUp() override
    {
        marker_ = CreateTempFileName(GetTempDirectory(), "xt");
        ASSERT_FALSE(marker_.empty()) << "no temporary file could be made";
        // The unique temporary file name doubles as the folder name; the file
        // stays until the end so that no other test process is given the name.
        dir_ = marker_ + ".dir\\";
        ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(dir_))) << dir_;
    }

    void TearDown() override
    {
        RemoveTree(ExcludeTrailingPathDelimiter(dir_));
        DeleteFile(marker_);
    }

    // Full name of an entry of the folder.
    String Path(const String& name) const { return dir_ + name; }

    void WriteFile(const String& name, const String& contents) const
    {
        TFileStream f(Path(name), fmCreate);
        f.WriteBuffer(contents.data(), static_cast<Int64>(contents.size()));
    }

    static void RemoveTree(const String& dir)
    {
        TSearchRec rec;
        for (int r = FindFirst(dir + "\\*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            const String full = dir + "\\" + rec.Name;
            if (rec.Attr & faDirectory) {
                RemoveTree(full);
            } else {
                FileSetAttr(full, faNormal);
                DeleteFile(full);
            }
        }
        FindClose(rec);
        RemoveDir(dir);
    }

    String marker_;
    String dir_; // with trailing delimiter
};
