// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Prints, one per line and tab-separated, how this process's fonts let Halvory's windows show emoji:
//   notified <TAB> the title of a red warning as sent to the notification server
//   alert <TAB> the same warning's title in the fallback alert
//   thresholds <TAB> the captions of the threshold dialog
// The test runs it with font configurations of its own (FONTCONFIG_FILE).

#include "FakeNotifier.h"
#include "ModalAnswer.h"
#include "Preferences.h"
#include "ThresholdEditor.h"
#include "WarningPresenter.h"

#include <QApplication>
#include <QGridLayout>
#include <QTextStream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);

    Preferences preferences;
    FakeNotifier notifier;
    notifier.allowed = false; // the warning falls back to the alert
    WarningPresenter presenter(preferences, &notifier);
    QString alertTitle;
    {
        ModalAnswer answer([&](QWidget* box) {
            alertTitle = readAlert(box).message;
            clickAlertButton(box, QDialogButtonBox::AcceptRole);
        });
        StorageStatus status;
        status.level = Level::red;
        status.freeGB = 42.3;
        presenter.present(status);
        while (answer.answered == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    out << "notified\t" << (notifier.posted.isEmpty() ? QString() : notifier.posted.first().title) << '\n';
    out << "alert\t" << alertTitle << '\n';

    QStringList captions;
    {
        ModalAnswer answer([&](QWidget* box) {
            if (auto* grid = box->findChild<QWidget*>(QStringLiteral("thresholdGrid")))
                if (auto* layout = qobject_cast<QGridLayout*>(grid->layout()))
                    for (int row = 0; row < layout->rowCount(); ++row)
                        captions << qobject_cast<QLabel*>(layout->itemAtPosition(row, 0)->widget())->text();
            clickAlertButton(box, QDialogButtonBox::RejectRole);
        });
        ThresholdEditor(preferences).edit();
    }
    out << "thresholds\t" << captions.join(QLatin1Char('\t')) << '\n';
    return 0;
}
