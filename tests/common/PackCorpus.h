#pragma once
// A corpus of statements in packs as employers file them (many employers,
// persons and periods; initial, corrective and cancelling statements; code
// page 1251), written into "earlier\<year>\" and "check\" under a root for
// the benchmarks of the parser and of the reconciliation. The same count
// always gives the same bytes.
#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"

// What one statement of a pack says, as its elements' texts.
struct PackStatement {
    String Folder; // under the root, ending in "\\"
    String Pack;   // the file's name
    String Kind, Snils, Surname, Name, Patronymic, RegNom, Category, Quarter, Year, CorrectedQuarter,
        CorrectedYear;
    String Amounts[4]; // accrued insurance, accrued funded, paid insurance, paid funded
};

class PackCorpus {
public:
    // Eight earlier quarters (2009 and 2010) and the quarter under check.
    static constexpr int kPeriods = 9;
    static constexpr int kPackSize = 200;

    PackCorpus(const String& root, int statements) : root_(root), statements_(statements) {}

    // Writes the packs into the root. A pack already there with the same
    // bytes is kept, and every other file under the root goes (packs of an
    // earlier, larger corpus would be read too): writing the whole corpus
    // again would leave the system writing it out to disk while a
    // benchmark takes its figures.
    void Write()
    {
        packFiles_.clear();
        Run(true, {});
        RemoveAllBut(root_, [this](const String& path) { return packFiles_.count(UpperCase(path)) > 0; });
    }

    // Deletes a folder with everything in it.
    static void RemoveFolder(const String& folder)
    {
        RemoveAllBut(folder, [](const String&) { return false; });
        RemoveDir(ExcludeTrailingPathDelimiter(folder));
    }
    // Makes the same statements again without writing them, telling visit
    // of each in the order of the files' bytes.
    void Generate(const std::function<void(const PackStatement&)>& visit) { Run(false, visit); }

    int Written() const { return written_; }
    int Packs() const { return packs_; }
    Int64 Bytes() const { return bytes_; }

private:
    // Whether the file holds exactly these bytes.
    static bool Holds(const String& path, const String& text)
    {
        if (!FileExists(path))
            return false;
        // One that cannot be read is written again, which says why it fails.
        try {
            TFileStream f(path, fmOpenRead | fmShareDenyWrite);
            if (f.Size() != static_cast<Int64>(text.size()))
                return false;
            String held(text.size(), '\0');
            f.ReadBuffer(held.data(), static_cast<Int64>(held.size()));
            return held == text;
        } catch (const EStreamError&) {
            return false;
        }
    }

    // Deletes the files under folder that keep does not take, and the
    // folders left empty; a link to a folder goes, never what it leads to.
    static void RemoveAllBut(const String& folder, const std::function<bool(const String&)>& keep)
    {
        const String prefix = IncludeTrailingPathDelimiter(folder);
        TSearchRec rec;
        for (int r = FindFirst(prefix + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            const String path = prefix + rec.Name;
            if ((rec.Attr & faDirectory) && (rec.Attr & faSymLink)) {
                RemoveDir(path);
            } else if (rec.Attr & faDirectory) {
                RemoveAllBut(path, keep);
                RemoveDir(path); // only if nothing is left in it
            } else if (!keep(path)) {
                DeleteFile(path);
            }
        }
        FindClose(rec);
    }

    void Run(bool write, const std::function<void(const PackStatement&)>& visit)
    {
        random_.seed(kSeed);
        bytes_ = packs_ = 0;
        employers_ = std::max(1, statements_ / 5000);
        const int perPeriod = (statements_ + kPeriods - 1) / kPeriods;
        const int persons = std::max(1, perPeriod / employers_);
        int left = statements_;
        for (int period = 0; period < kPeriods && left > 0; ++period) {
            const int year = 2009 + period / 4;
            const int quarter = period % 4 + 1;
            const String folder = period == kPeriods - 1 ? "check\\" : "earlier\\" + IntToStr(year) + "\\";
            if (write)
                ForceDirectories(root_ + folder);
            for (int e = 0; e < employers_ && left > 0; ++e) {
                const String regnom = Format("073-%.3d-%.6d", e % 1000, e);
                for (int first = 0, pack = 1; first < persons && left > 0; first += kPackSize, ++pack) {
                    const String name = Format("KVT-700-Y-%d-ORG-%s-DCK-%.5d-DPT-000000-DCK-00000.XML", year,
                                               regnom.c_str(), period * 1000 + pack);
                    String text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР><ПачкаВходящихДокументов>";
                    for (int i = first; i < std::min(persons, first + kPackSize) && left > 0; ++i, --left) {
                        PackStatement s = Statement(regnom, i, year, quarter, period);
                        text += Xml(s);
                        if (visit) {
                            s.Folder = folder;
                            s.Pack = name;
                            visit(s);
                        }
                    }
                    text += "</ПачкаВходящихДокументов></ФайлПФР>\r\n";
                    if (write) {
                        const String path = root_ + folder + name;
                        if (!Holds(path, text)) {
                            TFileStream f(path, fmCreate);
                            f.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
                        }
                        packFiles_.insert(UpperCase(path));
                    }
                    bytes_ += static_cast<Int64>(text.size());
                    ++packs_;
                }
            }
        }
        written_ = statements_ - left;
    }

    PackStatement Statement(const String& regnom, int person, int year, int quarter, int period)
    {
        static const char* const kSurnames[] = {"Иванов",  "Петров",  "Сидоров", "Кузнецов", "Смирнов", "Попов",
                                                "Соколов", "Лебедев", "Козлов",  "Новиков",  "Морозов", "Волков"};
        static const char* const kNames[] = {"Иван", "Пётр", "Сергей", "Анна", "Мария", "Олег", "Елена", "Дмитрий"};
        // About 92 in 100 initial, 6 corrective, 2 cancelling (these two for
        // the quarter before), and one in a hundred persons overpaid.
        const int roll = std::uniform_int_distribution<int>(0, 99)(random_);
        PackStatement s;
        s.Kind = period == 0 || roll < 92 ? "ИСХОДНАЯ" : roll < 98 ? "КОРРЕКТИРУЮЩАЯ" : "ОТМЕНЯЮЩАЯ";
        s.Snils = Format("%.3d-%.3d-%.3d-%.2d", person / 1000000 % 1000, person / 1000 % 1000, person % 1000,
                         person % 97);
        s.Surname = kSurnames[person % 12];
        s.Name = kNames[person % 8];
        s.Patronymic = String(kNames[(person / 8) % 8]) + "овна";
        s.RegNom = regnom;
        s.Category = "НР";
        s.Quarter = IntToStr(quarter);
        s.Year = IntToStr(year);
        if (s.Kind[0] != 'И') {
            const int previous = period - 1;
            s.CorrectedQuarter = IntToStr(previous % 4 + 1);
            s.CorrectedYear = IntToStr(2009 + previous / 4);
        }
        const String accrued = Amount(100, 20000);
        s.Amounts[0] = s.Amounts[1] = s.Amounts[3] = accrued;
        s.Amounts[2] = roll == 50 ? Amount(20001, 30000) : accrued;
        return s;
    }

    static String Xml(const PackStatement& s)
    {
        String x = "<СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ><ТипСведений>" + s.Kind + "</ТипСведений>";
        x += "<СтраховойНомер>" + s.Snils + "</СтраховойНомер>";
        x += "<ФИО><Фамилия>" + s.Surname + "</Фамилия><Имя>" + s.Name + "</Имя><Отчество>" + s.Patronymic +
             "</Отчество></ФИО>";
        x += "<РегистрационныйНомер>" + s.RegNom + "</РегистрационныйНомер><КодКатегории>" + s.Category +
             "</КодКатегории>";
        x += "<ОтчетныйПериод><Квартал>" + s.Quarter + "</Квартал><Год>" + s.Year + "</Год></ОтчетныйПериод>";
        if (!s.CorrectedYear.empty())
            x += "<КорректируемыйОтчетныйПериод><Квартал>" + s.CorrectedQuarter + "</Квартал><Год>" +
                 s.CorrectedYear + "</Год></КорректируемыйОтчетныйПериод>";
        x += "<СуммаВзносовНаСтраховую><Начислено>" + s.Amounts[0] + "</Начислено><Уплачено>" + s.Amounts[2] +
             "</Уплачено></СуммаВзносовНаСтраховую>";
        x += "<СуммаВзносовНаНакопительную><Начислено>" + s.Amounts[1] + "</Начислено><Уплачено>" + s.Amounts[3] +
             "</Уплачено></СуммаВзносовНаНакопительную>";
        return x + "</СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>\r\n";
    }

    String Amount(int low, int high)
    {
        const int kopecks = std::uniform_int_distribution<int>(low * 100, high * 100)(random_);
        return Format("%d.%.2d", kopecks / 100, kopecks % 100);
    }

    String root_;
    int statements_;
    int employers_ = 0;
    int written_ = 0;
    int packs_ = 0;
    Int64 bytes_ = 0;
    std::set<String> packFiles_; // upper-cased paths written or kept by Write
    static constexpr unsigned kSeed = 20100101;
    std::mt19937 random_{kSeed};
};
