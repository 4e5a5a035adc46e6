#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files of the user's that are replaced whole or left as they were. Each call returns 0, or the
// errno of the step that failed; systemReason() turns that into the system's own words.

// Reads the regular file at `path`, at most `limit` bytes (negative: all of it). ENOENT when it
// is absent, EISDIR when it is a folder, EINVAL for any other kind of file (a pipe would block).
int readWholeFile(const QString& path, QByteArray* contents, qint64 limit = -1);

// Replaces the file at `path` by `contents`: a new file in the same folder, every write, the
// flush to disk and the close checked, then renamed over the old one and the folder flushed.
// Until the rename the old file is untouched; on any failure before it the new file is removed,
// so the old one stays byte for byte as it was. The new file keeps the old one's permission bits;
// a file made afresh gets `modeOfNewFile` less the umask. A symlink is followed: its target is
// replaced and the link stays. Should the folder's flush fail after the rename, the new text is
// in place and the error is still returned, as it may not survive a crash.
int replaceFileWhole(const QString& path, const QByteArray& contents, mode_t modeOfNewFile = 0644);

// Makes `folder` and every missing parent with mode 0700, as the XDG base directory rules ask.
int makeFolders(const QString& folder);

// The system's text for `error` ("No space left on device"), in the user's language where the C
// library has it.
QString systemReason(int error);
