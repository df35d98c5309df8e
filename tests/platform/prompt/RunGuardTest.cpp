// The guard of nested waits: what each kind of guard lets through while it waits (a guard inside
// another included), the cancel by Escape and by "Abbrechen" while a wait runs, a question asked
// during a run, and the bound of a wait.
#include "platform/prompt/RunGuard.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <chrono>
#include <optional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using prompt::Input;
using prompt::RunGuard;

namespace {

// A waiting command's window, with a field the user might type into.
struct Window {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);

    Window()
    {
        window.resize(200, 80);
        window.show();
    }
};

// A long bound: a wait that is not ended as it should be shows as a failure, not as a hang.
constexpr auto kLong = 60s;

void press(QWidget* target, Qt::Key key, const QString& text = {})
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
}

} // namespace

TEST(RunGuard, WhatAWaitLetsThrough)
{
    struct Case {
        const char* name;
        std::optional<Input> outer;   // a CancelOnly run around the wait, or none
        Input inner;                  // the guard that waits
        bool typed, closed, cancels;
    } cases[] = {
        {"free", std::nullopt, Input::Free, true, true, false},
        {"cancel only", std::nullopt, Input::CancelOnly, false, false, true},
        {"free inside a run", Input::CancelOnly, Input::Free, false, false, true},
        {"held inside a run", Input::CancelOnly, Input::Held, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        int cancels = 0;
        std::optional<RunGuard> outer;
        if (c.outer)
            outer.emplace(&w.window, QStringLiteral("Läuft ..."), 0, [&] { ++cancels; });
        RunGuard inner(c.inner);
        bool over = false;
        bool closed = false;
        // The user types, closes the window and presses Escape while the command waits.
        QTimer::singleShot(0, &w.window, [&] {
            press(w.field, Qt::Key_A, QStringLiteral("a"));
            closed = w.window.close();
            press(w.field, Qt::Key_Escape);
            QTimer::singleShot(50, &w.window, [&] { over = true; });
        });
        const bool ended = inner.waitUntil([&] { return over; }, kLong);
        EXPECT_EQ(w.field->text() == QStringLiteral("a"), c.typed);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(!w.window.isVisible(), c.closed);
        EXPECT_EQ(cancels > 0 || inner.cancelled(), c.cancels);
        EXPECT_LE(cancels, 1);
        // A wait ends with what it waited for, or at once with a cancel of its own.
        EXPECT_EQ(ended, !inner.cancelled());
    }
}

TEST(RunGuard, AbbrechenOnTheDisplayEndsTheWaitAtOnce)
{
    Window w;
    int cancels = 0;
    RunGuard run(&w.window, QStringLiteral("Die Bilder werden geladen ..."), 10, [&] { ++cancels; }, 0);
    run.step(3);
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* display = w.window.findChild<QProgressDialog*>();
        if (display && display->isVisible())
            QTest::mouseClick(display->findChild<QPushButton*>(), Qt::LeftButton);
    });
    user.start(20);
    EXPECT_FALSE(run.waitUntil([] { return false; }, kLong));
    EXPECT_TRUE(run.cancelled());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(w.window.findChild<QProgressDialog*>()->isVisible());
}

TEST(RunGuard, AQuestionAskedDuringARunCanBeAnswered)
{
    Window w;
    int cancels = 0;
    RunGuard run(&w.window, QStringLiteral("Läuft ..."), 0, [&] { ++cancels; });
    QDialog question(&w.window);
    auto* answer = new QLineEdit(&question);
    (new QVBoxLayout(&question))->addWidget(answer);
    int result = -1;
    // Should the question not take the user's keys, it goes away on its own: a failure, no hang.
    QTimer::singleShot(5'000, &question, &QDialog::hide);
    QTimer::singleShot(0, [&] {
        // The user types the answer and leaves the question with Escape.
        QTimer::singleShot(0, [&] {
            press(answer, Qt::Key_X, QStringLiteral("x"));
            press(answer, Qt::Key_Escape);
        });
        result = question.exec();
    });
    EXPECT_TRUE(run.waitUntil([&] { return result != -1; }, kLong));
    EXPECT_EQ(answer->text(), QStringLiteral("x"));
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(cancels, 0) << "Escape in a question answers the question, it does not cancel the run";
}

TEST(RunGuard, AWaitEndsAtItsBound)
{
    RunGuard wait(Input::Free);
    bool looked = false;
    EXPECT_FALSE(wait.waitUntil(
        [&] {
            looked = true;
            return false;
        },
        30ms));
    EXPECT_TRUE(looked);
    EXPECT_FALSE(wait.cancelled());
}
