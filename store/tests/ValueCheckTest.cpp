// What a column may hold, as the grid, the export and a restore check it, and the rows a table
// may hold; each limit from both sides.
#include "store/ValueCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testing/TempDir.h"
#include "store/DataModule.h"
#include "store/Errors.h"

using namespace store;

namespace {

using I = std::int64_t;

TEST(ValueCheck, EachColumnTypeTakesWhatTheHandheldHoldsAndNoMore) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        FieldType type;
        Value value;
        const char* why;  // nullptr: fits
    };
    const char* const notInteger = "допустимы целые числа от -2147483648 до 2147483647";
    const char* const notNumber = "допустимы только числа";
    const char* const notDate = "допустимы даты от 01.01.0001 до 31.12.9999";
    const char* const notBoolean = "допустимы целые числа: 0 — нет, другое — да";
    const std::vector<Case> cases{
        // An empty value fits every column.
        {"empty integer", FieldType::Integer, Value{}, nullptr},
        {"empty text", FieldType::Text, Value{}, nullptr},
        {"empty date", FieldType::DateTime, Value{}, nullptr},
        // 32 bits: 2^31 - 1 and -2^31 are the last ones held.
        {"highest int32", FieldType::Integer, I{2147483647}, nullptr},
        {"lowest int32", FieldType::Integer, I{-2147483648LL}, nullptr},
        {"2^31", FieldType::Integer, I{2147483648LL}, notInteger},
        {"-2^31 - 1", FieldType::Integer, I{-2147483649LL}, notInteger},
        {"5000000000", FieldType::Integer, I{5000000000LL}, notInteger},
        {"real in an integer column", FieldType::Integer, 2.5, notInteger},
        {"text in an integer column", FieldType::Integer, std::string("12"), notInteger},
        // Reals: whatever a number is, the handheld's NaN and infinities included.
        {"real", FieldType::Float, 1.5, nullptr},
        {"integer in a real column", FieldType::Float, I{3}, nullptr},
        {"NaN", FieldType::Float, nan, nullptr},
        {"infinity", FieldType::Float, -inf, nullptr},
        {"text in a real column", FieldType::Float, std::string("дорого"), notNumber},
        // Dates: 01.01.0001 00:00 is day -693593; its last second counts back from it.
        {"first day", FieldType::DateTime, -693593.0, nullptr},
        {"end of the first day", FieldType::DateTime, -693593.99998, nullptr},
        {"day before the first", FieldType::DateTime, -693594.0, notDate},
        {"31.12.9999 23:59:59", FieldType::DateTime, 2958465.99998, nullptr},
        {"01.01.10000", FieldType::DateTime, I{2958466}, notDate},
        {"-700000", FieldType::DateTime, I{-700000}, notDate},
        {"NaN date", FieldType::DateTime, nan, notDate},
        {"infinite date", FieldType::DateTime, inf, notDate},
        {"date as text", FieldType::DateTime, std::string("2001-02-03"), notDate},
        // Truth values are whole numbers.
        {"false", FieldType::Boolean, I{0}, nullptr},
        {"any other is true", FieldType::Boolean, I{255}, nullptr},
        {"real truth", FieldType::Boolean, 0.5, notBoolean},
        {"text truth", FieldType::Boolean, std::string("Да"), notBoolean},
        // Texts: UTF-8 without a zero byte.
        {"text", FieldType::Text, std::string("Чай"), nullptr},
        {"empty string", FieldType::Memo, std::string(), nullptr},
        {"zero byte", FieldType::Text, std::string("ab\0c", 4), "текст не может содержать нулевой байт"},
        {"zero byte in notes", FieldType::Memo, std::string("\0", 1), "текст не может содержать нулевой байт"},
        {"Windows-1251 bytes", FieldType::Text, std::string("Caf\xE9"), "текст не в кодировке UTF-8"},
        {"cut sequence", FieldType::Text, std::string("\xD0"), "текст не в кодировке UTF-8"},
        {"overlong slash", FieldType::Text, std::string("\xC0\xAF"), "текст не в кодировке UTF-8"},
        {"surrogate", FieldType::Text, std::string("\xED\xA0\x80"), "текст не в кодировке UTF-8"},
        {"four bytes", FieldType::Text, std::string("\xF0\x9F\x98\x80"), nullptr},
        {"number in a text column", FieldType::Text, 1.5, "допустим только текст"},
    };
    for (const Case& c : cases) {
        const char* why = misfitOf(c.type, c.value);
        if (!c.why) EXPECT_EQ(why, nullptr) << c.name << ": " << why;
        else EXPECT_STREQ(why, c.why) << c.name;
    }
}

TEST(ValueCheck, ARefusalNamesColumnAndShowsTheValueAsItIs) {
    try {
        checkFitsColumn("NAME", FieldType::Text, std::string("ab\0c", 4));
        FAIL() << "no refusal";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Значение «ab\\0c» недопустимо для поля 'NAME': текст не может содержать нулевой байт");
    }
    EXPECT_NO_THROW(checkFitsColumn("ID", FieldType::Integer, I{7}));

    struct Case {
        Value value;
        std::string shown;
    };
    const std::vector<Case> cases{
        {Value{}, "пусто"},
        {I{-5}, "-5"},
        {2.5, "2.5"},
        {-700000.0, "-700000"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::string("Чай"), "«Чай»"},
        {std::string("\xCA\xFE"), "«\\xCA\\xFE»"},
        // 80 characters are quoted, then an ellipsis.
        {std::string(80, 'x'), "«" + std::string(80, 'x') + "»"},
        {std::string(79, 'x') + "ЖЖ", "«" + std::string(79, 'x') + "Ж…»"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownValue(c.value), c.shown);
}

// ---- the grid: fields and new rows, both builds ----

class GridChecks : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    GridChecks() : dm(*GetParam(), makeStore(*GetParam(), dir / (GetParam()->isKD() ? "s.mdb" : "Data"))) {
        dm.DMCreate();
    }
    std::string sqlName(const Table& t) { return quotedName(t.TableName()); }
    TempDir dir;
    TDM dm;
};

// A zero byte would end the handheld's string there and shift every field after it.
TEST_P(GridChecks, TypingAZeroByteIntoATextCellIsRefusedAndKeepsTheCell) {
    dm.Categories.Append();
    dm.CategoriesID->SetAsInteger(1);
    dm.CategoriesNAME->SetAsString("Чай");
    dm.Categories.Post();
    for (Field* f : {dm.CategoriesNAME, dm.CustomersNOTES}) {
        SCOPED_TRACE(f->FieldName());
        Table& t = f->DataSet();
        if (t.IsEmpty()) {
            t.Append();
            t.FieldByName("ID").SetAsInteger(1);
            t.Post();
        }
        const std::string kept = f->AsString();
        try {
            f->SetAsString(std::string("ab\0c", 4));
            ADD_FAILURE() << "the zero byte was taken";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("поля '" + f->FieldName() + "'"), std::string::npos) << e.what();
        }
        EXPECT_EQ(f->AsString(), kept);
        t.Cancel();
    }
}

// A row edited in the grid keeps the other values a store edited by other means gave it: one
// that the export could not write is named when the row is stored, and the store keeps its row.
TEST_P(GridChecks, AnEditedRowHoldingAValueThatDoesNotFitIsNotStored) {
    dm.Products.Append();
    dm.ProductsID->SetAsInteger(1);
    dm.Products.Post();
    dm.store().db().exec("UPDATE " + sqlName(dm.Products) + " SET PRICE1 = 'дорого'");
    dm.Products.Refresh();
    dm.ProductsNAME->SetAsString("Чай");
    try {
        dm.Products.Post();
        ADD_FAILURE() << "the row was stored";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Значение «дорого» недопустимо для поля 'PRICE1': допустимы только числа");
    }
    dm.Products.Cancel();
    EXPECT_EQ(dm.ProductsNAME->AsString(), "");
    dm.ProductsPRICE1->SetAsString("12.5");  // mended in the grid, the row goes in
    dm.ProductsNAME->SetAsString("Чай");
    dm.Products.Post();
    EXPECT_EQ(dm.ProductsPRICE1->AsFloat(), 12.5);
}

// 65535 rows are the most a handheld file holds: a new row beyond them is refused before it is
// begun, whatever the filter shows, and taken again once a row has gone.
TEST_P(GridChecks, ANewRowBeyond65535IsRefusedUpFrontWithTheLimit) {
    for (Table* t : {&dm.StoresState, &dm.Categories}) {
        SCOPED_TRACE(t->Name());
        const bool keyed = t->Def().keyed;
        dm.store().db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65534) "
                             "INSERT INTO " + sqlName(*t) + (keyed ? " (ID, NAME) SELECT i, 'x'" : " (QTY) SELECT i") +
                             " FROM n");
        t->Refresh();
        t->SetFilter(keyed ? "ID = 1" : "QTY = 1");
        t->Append();  // the 65535th
        t->Fields()[keyed ? 0 : 2]->SetAsInteger(65535);
        t->Post();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0) t->Append();
                else t->Insert();
                ADD_FAILURE() << "a 65536th row was begun";
            } catch (const StoreError& e) {
                EXPECT_STREQ(e.what(), ("Таблица " + t->Name() +
                                        " не может содержать 65536 строк: устройство хранит не более 65535 строк "
                                        "в таблице").c_str());
            }
            EXPECT_EQ(t->GetState(), Table::State::Browse);
        }
        dm.store().db().exec("DELETE FROM " + sqlName(*t) + " WHERE rowid = (SELECT min(rowid) FROM " + sqlName(*t) + ")");
        t->Append();
        t->Fields()[keyed ? 0 : 2]->SetAsInteger(70000);
        t->Post();
        Statement count(dm.store().db(), "SELECT count(*) FROM " + sqlName(*t));
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt(0), 65535);
        count.finalize();
        t->SetFilter("");
    }
}

INSTANTIATE_TEST_SUITE_P(Both, GridChecks, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

}  // namespace
