/*
 * Keeps one process-wide sink and sends each text to it as a QString, converting GBK bytes first;
 * without a sink the text is dropped.
 */
#include "session/core/StatusText.h"

#include "session/core/Charset.h"

#include <utility>

namespace {
StatusTextSink& Sink() {
    static StatusTextSink sink;
    return sink;
}
}  // namespace

void SetStatusTextSink(StatusTextSink sink) { Sink() = std::move(sink); }

void SetStatusText(int paneId, const QString& text) {
    if (Sink()) Sink()(paneId, text);
}

void SetStatusText(int paneId, const std::string& gbkText) {
    if (Sink()) Sink()(paneId, GbkToQString(gbkText));
}

// A null pointer is shown as empty text.
void SetStatusText(int paneId, const char* gbkText) {
    SetStatusText(paneId, std::string(gbkText ? gbkText : ""));
}
