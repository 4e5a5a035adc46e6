#pragma once

#include <QString>

// The user's home folder: $HOME when it holds an absolute path, else the password database
// entry of the real user; empty when neither is known. Taken once, on first use from any thread.
const QString& home();
