#pragma once
// The French reason a page that failed to load ends with, from the browser's error domain and code (Chromium's
// network codes, or an HTTP status). The raw code never reaches the user; loadFailureText(info) also writes it to
// the log.
#include <QString>
#include <QWebEngineLoadingInfo>

namespace vesko {

QString loadFailureText(QWebEngineLoadingInfo::ErrorDomain domain, int code);
QString loadFailureText(const QWebEngineLoadingInfo &info);

} // namespace vesko
