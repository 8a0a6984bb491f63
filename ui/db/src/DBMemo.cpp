#include "ui/db/DBMemo.h"

#include <QTextCursor>
#include <algorithm>

#include "store/Table.h"
#include "ui/Toolkit.h"

namespace ui {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTabChangesFocus(true);  // as the classic memo: Tab goes on to the next control, typing none
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::userChanged);
}

DBMemo::~DBMemo() {
    if (ds_) ds_->RemoveLink(this);
}

void DBMemo::setDataSource(store::DataSource* ds, const QString& field) {
    if (ds_) ds_->RemoveLink(this);
    ds_ = ds;
    field_ = ds_ ? ds_->DataSet().FindField(field.toStdString()) : nullptr;
    if (ds_) ds_->AddLink(this);
    load();
}

void DBMemo::RecordChanged(const store::Field* field) {
    if (!field || field == field_) load();
}

void DBMemo::load() {
    if (writing_) return;  // the field now holds what is on screen
    const store::Table* t = ds_ ? &ds_->DataSet() : nullptr;
    const bool active = t && t->Active() && field_ && !field_->IsLookup();
    QString text;
    if (active) {
        try {
            text = QString::fromStdString(field_->AsString());
        } catch (...) {
            // Shown empty; the table reports its error at its next operation.
        }
    }
    setReadOnly(!active);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // as the editor gives its lines back
    if (toPlainText() == shown) return;  // keeps the cursor where the user left it
    loading_ = true;
    setPlainText(text);
    loading_ = false;
}

void DBMemo::userChanged() {
    if (loading_ || !field_ || !ds_) return;
    store::Table& t = ds_->DataSet();
    if (!t.Active()) return;
    writing_ = true;
    guarded([&] { field_->SetAsString(toPlainText().toStdString()); });
    writing_ = false;
    // Refused, or held otherwise (a character Windows-1251 lacks is a '?'): show what the table
    // holds, the cursor where it was.
    const int cursor = textCursor().position();
    const QString typed = toPlainText();
    load();
    if (toPlainText() == typed) return;
    QTextCursor c = textCursor();
    c.setPosition(std::min(cursor, document()->characterCount() - 1));
    setTextCursor(c);
}

}  // namespace ui
