/*
 * Walks Qt's parent links and focus chain to decide what counts as one control for the keyboard,
 * and gives captions their Alt letters. The Ctrl+Tab shortcuts start from the window's focus
 * widget, lift it to its outermost Tab-taking ancestor and step round the chain to the next usable
 * stop. Letter assignment is separate: it records the marks already present, page by page, then
 * marks the remaining captions one at a time. No state outlives a call except the shortcuts, which
 * the window owns.
 */
#include "ui/Keyboard.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <map>

#include "ui/PageControl.h"

namespace ui {

namespace {

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->isWindow(); }

bool isTabStop(QWidget* w, const QWidget* window) {
    // Visibility is asked relative to the window, so the answer also holds before the window is
    // shown; controls on a page that is not current fail it.
    return takesTab(w) && w->isEnabled() && w->isVisibleTo(window) && controlOf(w) == w && !w->focusProxy();
}

// The letter marked in text ("&Да" -> Д), upper case; a null character when there is none.
QChar markedLetter(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        // "&&" stands for a literal ampersand, so both characters are skipped: "R&&D &Go" yields
        // G, not D.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// Where the letters of text stand, word initials first, then the others in order.
std::vector<int> candidates(const QString& text) {
    std::vector<int> initials, others;
    for (int i = 0; i < text.size(); ++i) {
        if (!text[i].isLetterOrNumber()) continue;
        // "Save as" gives the positions 0, 5, 1, 2, 3, 6.
        const bool initial = i == 0 || !text[i - 1].isLetterOrNumber();
        (initial ? initials : others).push_back(i);
    }
    initials.insert(initials.end(), others.begin(), others.end());
    return initials;
}

// The page of a PageControl that w lies on; nullptr for a control outside any page.
QWidget* pageOf(QWidget* w, QWidget* root) {
    for (QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
        if (auto* pages = qobject_cast<PageControl*>(p)) {
            for (int i = 0; i < pages->count(); ++i)
                if (pages->page(i)->isAncestorOf(w)) return pages->page(i);
        }
    return nullptr;
}

}  // namespace

QWidget* controlOf(QWidget* w) {
    if (!w) return nullptr;
    QWidget* control = w;
    // No stop at the first match: each later one overwrites it, so the outermost wins.
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (takesTab(p)) control = p;
    return control;
}

QWidget* nextControl(QWidget* from, bool forward) {
    if (!from) return nullptr;
    from = controlOf(from);
    const QWidget* window = from->window();
    // The chain is a ring, so the walk ends on coming back to the start.
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain())
        if (isTabStop(w, window)) return w;
    return from;
}

void installControlKeys(QWidget* window) {
    auto add = [window](QKeyCombination keys, bool forward) {
        auto* s = new QShortcut(QKeySequence(keys), window);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, window, [window, forward] {
            QWidget* focus = window->focusWidget();
            // With nothing focused the walk starts at the window itself. A lone control gets
            // itself back and is left alone.
            if (QWidget* next = nextControl(focus ? focus : window, forward); next && next != controlOf(focus))
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        });
    };
    add(Qt::CTRL | Qt::Key_Tab, true);
    // Shift+Tab usually arrives as Key_Backtab, but both forms are registered.
    add(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, false);
    add(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, false);
}

void assignAccelerators(QWidget* root) {
    std::vector<QAbstractButton*> buttons;
    // Child dialogs are found too, but they are windows with letters of their own.
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->window() == root->window() && !b->text().isEmpty() && !candidates(b->text()).empty())
            buttons.push_back(b);
    // The letters taken on each page (nullptr: outside every page, so shown with each of them).
    std::map<QWidget*, QSet<QChar>> taken;
    std::map<QAbstractButton*, QWidget*> page;
    for (QAbstractButton* b : buttons) {
        page[b] = pageOf(b, root);
        // All existing marks must be recorded before any new letter is chosen.
        if (const QChar c = markedLetter(b->text()); !c.isNull()) taken[page[b]].insert(c);
    }
    auto isFree = [&](QWidget* on, QChar c) {
        if (on) return !taken[on].contains(c) && !taken[nullptr].contains(c);
        for (const auto& [p, letters] : taken)  // outside the pages: free on every page
            if (letters.contains(c)) return false;
        return true;
    };
    // Controls outside the pages first: they are shown with all of them.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [&](QAbstractButton* a, QAbstractButton* b) { return !page[a] && page[b]; });
    for (QAbstractButton* b : buttons) {
        const QString text = b->text();
        if (!markedLetter(text).isNull()) continue;
        for (int at : candidates(text)) {
            // Compared in upper case: after "&Save", "Send" on the same page becomes "S&end". When
            // every letter is taken, the caption stays unmarked.
            const QChar c = text[at].toUpper();
            if (!isFree(page[b], c)) continue;
            taken[page[b]].insert(c);
            QString marked = text;
            marked.insert(at, QLatin1Char('&'));
            b->setText(marked);
            break;
        }
    }
}

QString shownCaption(const QAbstractButton* button) {
    QString shown;
    const QString text = button->text();
    for (int i = 0; i < text.size(); ++i) {
        // The character after a mark is copied unexamined, so "&&" shows one ampersand; a trailing
        // one is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace ui
