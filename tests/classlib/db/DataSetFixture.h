#pragma once
// A form with one in-memory table of people, opened empty or with rows.
#include <gtest/gtest.h>

#include <memory>

#include "MemDataSet.h"
#include "classlib/core/Exceptions.h"

template <class E = Exception, class F>
String MessageOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return "(no exception)";
}

using Ids = std::vector<int>;

class DataSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TComponent>(nullptr);
        people = new TMemDataSet(form.get());
        people->SetName("People");
        people->AddColumn("ID", ftInteger);
        people->AddColumn("NAME", ftString, 20);
        people->AddColumn("SUM", ftCurrency);
        people->AddColumn("NOTE", ftMemo);
    }
    void TearDown() override { form.reset(); }

    // Appends rows (id, name) and goes to the first.
    void Fill(std::initializer_list<std::pair<int, const char*>> rows)
    {
        if (!people->Active())
            people->Open();
        for (auto& [id, name] : rows)
            people->AppendRecord({id, name});
        people->First();
    }
    // The ids in the order a walk from the first record meets them.
    std::vector<int> Walk(TDataSet* ds = nullptr)
    {
        ds = ds ? ds : people;
        std::vector<int> ids;
        for (ds->First(); !ds->Eof(); ds->Next())
            ids.push_back(ds->FieldByName("ID")->AsInteger());
        return ids;
    }
    int Id() { return people->FieldByName("ID")->AsInteger(); }

    std::unique_ptr<TComponent> form;
    TMemDataSet* people = nullptr;
};
