// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

// Shows a folder in the desktop's file manager: org.freedesktop.FileManager1.ShowFolders on the
// session bus, and `xdg-open` with the folder where no file manager answers there. Returns at
// once; the fallback follows when the call fails. Main thread only.
void showFolderInFileManager(const QString& folder, QObject* context);
