#pragma once
// A main dialog on screen with scripted prompts, and the stored settings wiped before and after.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "app/CQuorvelDlg.h"
#include "app/controls/CIconButton.h"
#include "app/controls/CListCtrlEx.h"

namespace quorvel::test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { ClearStoredSettings(); }
    void TearDown() override {
        dialog.reset();
        ClearStoredSettings();
    }

    // A fresh dialog, as at a program start.
    app::CQuorvelDlg& Open() {
        dialog = std::make_unique<app::CQuorvelDlg>(prompts);
        dialog->show();
        return *dialog;
    }
    // Closes the window as the close box does; true when it closed.
    bool CloseWindow() { return dialog->close(); }

    template <class T>
    T* Find(const char* name) const {
        T* widget = dialog->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    app::CIconButton* Button(const char* name) const { return Find<app::CIconButton>(name); }
    app::CListCtrlEx& List() const { return *dialog->FileList(); }

    FakePrompts prompts;
    std::unique_ptr<app::CQuorvelDlg> dialog;
};

}  // namespace quorvel::test
