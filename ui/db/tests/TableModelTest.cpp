/*
 * Checks the item model that presents a table to a grid: what it shows, what it lets the user
 * write, and how it follows the table as rows move, appear and vanish. Tests change the table
 * through the data module and read the model, or write through the model and read the table. Many
 * expected values come from the fixture's three products, at rows 0 to 2 with the first one
 * current. One test also runs Qt's own model checker, whose complaints are gathered through a
 * message handler.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "TestSupport.h"
#include "store/DateTime.h"
#include "ui/db/TableModel.h"

namespace {

using ui::GridColumn;
using ui::TableModel;

// Collects what the model tester complains about.
class TesterMessages {
public:
    // Qt takes a plain function as its handler, so messages go to a static list shared by all
    // instances. Clearing it here keeps out what an earlier instance collected. The previous
    // handler is kept for the destructor to put back.
    TesterMessages() {
        messages().clear();
        previous_ = qInstallMessageHandler(&TesterMessages::handler);
    }
    ~TesterMessages() { qInstallMessageHandler(previous_); }
    static std::vector<QString>& messages() {
        static std::vector<QString> list;
        return list;
    }

private:
    // Keeps non-debug messages of the qt.modeltest category and drops the rest while installed.
    // The category can be null, so that is tested before it is compared.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            messages().push_back(text);
    }
    QtMessageHandler previous_;
};

class TableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        food = fx.addCategory("Продукты");
        fx.addCategory("Хозтовары");
        fx.addProduct("Молоко", food, 12.5);
        fx.addProduct("Хлеб", food, 3);
        // Category 0 stands for none, which gives the tests a row whose lookup column is empty.
        fx.addProduct("Мыло", 0, 20.25);
        fx.dm->Products.First();
    }
    // The fourth value, where present, is the number of drop-down rows: 20 for the category. The
    // currency column leaves it out and gets the default of 7.
    std::vector<GridColumn> productColumns() const {
        return {{"NAME", "Наименование", 250},
                {"Category1Name", "Категория", 120, 20},
                {"PRICE1", "Цена"},
                {"PRICE2", "Себестоимость"},
                {"Currency1Name", "Валюта", 50}};
    }
    ui::test::StoreFixture fx;
    std::int32_t food = 0;
};

TEST_F(TableModelTest, PassesTheModelTesterThroughEdits) {
    TesterMessages complaints;
    TableModel model;
    model.setColumns(productColumns());
    // Warning mode reports through Qt's message log, where complaints picks it up, instead of
    // aborting the program. The tester is attached before the table, so it also watches the model
    // fill.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setDataSource(&fx.dm->SProducts);
    store::Table& t = fx.dm->Products;
    t.Insert();
    fx.dm->ProductsNAME->SetAsString("Сыр");
    t.Post();
    t.Last();
    t.Delete();
    t.Append();
    t.Cancel();
    t.SetFilter("CATEGORY1_ID = " + std::to_string(food));
    t.SetFilter("");
    t.Close();
    t.Open(fx.dm->store().db(), fx.dm->store().tableName(t.Def()));
    model.setDataSource(nullptr);
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(complaints.messages().empty()) << complaints.messages().front().toStdString();
}

TEST_F(TableModelTest, ShowsRowsTitlesAndRussianNumbers) {
    TableModel model;
    model.setColumns(productColumns());
    model.setDataSource(&fx.dm->SProducts);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Себестоимость"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Молоко"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Продукты"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("12,5"));
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QStringLiteral("20,25"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QString()) << "no category shows empty";
    // Masked because the role may combine a vertical flag with the horizontal one.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QString());
}

TEST_F(TableModelTest, ColumnsWithoutFieldsOrEditingAreReadOnly) {
    TableModel model;
    std::vector<GridColumn> columns = productColumns();
    // Becomes column 5, after the five from productColumns; the unknown field that follows is
    // column 6.
    columns.push_back({"PRICE2", "Себестоимость", -1, 0, /*readOnly*/ true});
    columns.push_back({"NO_SUCH", "?"});
    model.setColumns(columns);
    model.setDataSource(&fx.dm->SProducts);
    EXPECT_FALSE(model.columnEditable(0)) << "a grid without editing edits nothing";
    model.setEditable(true);
    EXPECT_TRUE(model.columnEditable(0));
    EXPECT_TRUE(model.columnEditable(1)) << "lookup with a drop-down";
    EXPECT_TRUE(model.columnEditable(2));
    EXPECT_TRUE(model.columnEditable(4)) << "lookup without drop-down rows: the default list";
    EXPECT_EQ(model.dropDownRows(1), 20);
    EXPECT_EQ(model.dropDownRows(4), 7);
    EXPECT_FALSE(model.columnEditable(5)) << "read-only column";
    EXPECT_FALSE(model.columnEditable(6)) << "unknown field";
    EXPECT_FALSE(model.flags(model.index(0, 5)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 5), "1"));
    EXPECT_EQ(fx.dm->Products.GetState(), store::Table::State::Browse);
}

TEST_F(TableModelTest, WritingACellEditsTheCurrentRow) {
    TableModel model;
    model.setColumns(productColumns());
    model.setEditable(true);
    model.setDataSource(&fx.dm->SProducts);
    // Writing moves the table to row 1, puts it in Edit and reads the decimal comma, so "7,75"
    // becomes 7.75. The row stays unposted until the explicit Post below.
    ASSERT_TRUE(model.setData(model.index(1, 2), QStringLiteral("7,75")));
    EXPECT_EQ(fx.dm->Products.RecNo(), 1) << "the row written to becomes current";
    EXPECT_EQ(fx.dm->Products.GetState(), store::Table::State::Edit);
    EXPECT_DOUBLE_EQ(fx.dm->ProductsPRICE1->AsFloat(), 7.75);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("I"));
    fx.dm->Products.Post();
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("7,75"));
}

TEST_F(TableModelTest, AFailedWriteGoesToTheErrorBox) {
    ui::test::ScopedFakeDialogs dialogs;
    TableModel model;
    model.setColumns(productColumns());
    model.setEditable(true);
    model.setDataSource(&fx.dm->SProducts);
    // Text that is not a number ends as a false result and one error box quoting it, with the
    // price still 12.5.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("дорого")));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("дорого"))) << dialogs.errors[0].toStdString();
    EXPECT_DOUBLE_EQ(fx.dm->ProductsPRICE1->AsFloat(), 12.5);
}

TEST_F(TableModelTest, FollowsTheTableButNotInBatchMode) {
    TableModel model;
    model.setDataSource(&fx.dm->SProducts);
    // Connected after the table is bound, so the binding itself does not count as a move.
    QSignalSpy moved(&model, &TableModel::currentRowMoved);
    fx.dm->Products.Next();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(model.currentRow(), 1);

    fx.dm->Products.F_SetBatchMode(true);
    fx.dm->Products.Last();
    fx.dm->Products.Append();
    fx.dm->ProductsNAME->SetAsString("Соль");
    fx.dm->Products.Post();
    EXPECT_EQ(moved.count(), 1) << "silent while in batch mode";
    EXPECT_EQ(model.rowCount(), 3);
    fx.dm->Products.F_SetBatchMode(false);
    // The end of batch mode gives one signal for the whole series, not one for each step, and the
    // model then counts the fourth row.
    EXPECT_EQ(moved.count(), 2);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 3);
}

TEST_F(TableModelTest, APendingRowCountsAtItsPlace) {
    TableModel model;
    model.setColumns(productColumns());
    model.setDataSource(&fx.dm->SProducts);
    fx.dm->Products.SetRecNo(1);
    // The new row opens at index 1 and pushes "Хлеб" down to 2, so the count is 3 + 1 before
    // anything is stored.
    fx.dm->Products.Insert();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("Хлеб"));
    fx.dm->ProductsNAME->SetAsString("Сыр");
    // Clicking the row below the new one lands on that row once the new one is stored.
    model.moveToRow(2);
    // Storing puts "Сыр" at the end, index 3, so "Хлеб" slides back from 2 to 1. The move must
    // follow the row, not the index it was asked for.
    EXPECT_EQ(fx.dm->ProductsNAME->AsString(), "Хлеб");
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("Сыр"));
}

TEST_F(TableModelTest, AClosedTableHasNoRows) {
    TableModel model;
    model.setDataSource(&fx.dm->SProducts);
    EXPECT_EQ(model.columnCount(), static_cast<int>(fx.dm->Products.Fields().size())) << "all fields by default";
    fx.dm->Products.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
}

TEST_F(TableModelTest, DatesShowDayMonthYear) {
    store::TDM& dm = *fx.dm;
    dm.ReqPos.Insert();
    // Day and month differ and both have one digit, so the expected text proves their order and
    // the zero padding.
    dm.ReqPosDATE->SetAsDateTime(store::EncodeDate(2001, 8, 9));
    dm.ReqPosCOST->SetAsFloat(0.5);
    dm.ReqPos.Post();
    TableModel model;
    model.setColumns({{"DATE", "Дата", 45}, {"COST", "Стоимость"}});
    model.setDataSource(&dm.SReqPos);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("09.08.2001"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("0,5"));
}

}  // namespace

// Dates and numbers may not fit their narrow columns: the grid shows them whole as a tooltip.
TEST_F(TableModelTest, DatesAndNumbersGiveTheWholeValueAsATooltip) {
    store::Table& reqPos = fx.dm->ReqPos;
    reqPos.Append();
    // The sum holds date and time in one value, so the tooltip can show the time down to the
    // second.
    fx.dm->ReqPosDATE->SetAsDateTime(store::EncodeDate(2001, 9, 18) + store::EncodeTime(14, 5, 9, 0));
    fx.dm->ReqPosCOST->SetAsFloat(12.970092773);
    reqPos.Post();
    TableModel model;
    model.setColumns({{"DATE", "Дата", 45}, {"COST", "Стоимость"}, {"StoreName", "Склад"}});
    model.setDataSource(&fx.dm->SReqPos);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("18.09.2001 14:05:09"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("12,970092773"));
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid()) << "text clips, as in the classic grid";
}
