#include "RunTool.h"

std::optional<QByteArray> runTool(const QString&, const QStringList&) { return std::nullopt; }
