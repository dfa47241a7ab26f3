// What the pieces of the picture downloads share among themselves and show nobody else: the
// options a worker keeps, the report through the viewer's sink, the case-blind text and header
// readers, and the start of a worker and of the one transfer it runs. The job list lives in
// PictureJobs.cpp, the worker threads in PicWorkers.cpp, the transfer in PicDownload.cpp.
#pragma once

#include "session/core/Options.h"
#include "web/PictureJobs.h"

#include <string>
#include <string_view>

namespace picjobs {

// What a worker reads of the options, copied when its download is asked for: the options may
// be reloaded on the UI thread while it runs. A hand-over keeps the copy.
struct PicWorkerSettings {
    bool autoRetry = false;
    static PicWorkerSettings FromOptions() { return {g_options.AutoRetryPic != 0}; }
};

// Reports through the sink set by SetPictureEventSink; dropped when none is set.
void Notify(UINT msg, WPARAM wParam, LPARAM lParam = 0);

std::string Lower(std::string text);
bool ContainsNoCase(const std::string& text, const char* part);
// The value of the first header field of that name, blanks around it removed. Field names are
// matched without regard to case, as HTTP says ("content-length" is Content-Length); the status
// line is no field.
bool HeaderValue(const std::string& headers, std::string_view name, std::string& value);

// Starts one worker on the job. A hand-over inside a worker keeps the job's stop flag: a stop
// request reaches the new worker as well. After shut-down nothing starts and the job fails.
void LaunchWorker(const PictureJobPtr& job, const PicWorkerSettings& settings);
// Wakes StopAllPicDownloads to look at the running count again: a worker has ended.
void WakeStopWait();
// One download of the job, on its worker's thread, to its end or its hand-over.
void RunPicDownload(const PictureJobPtr& job, const PicWorkerSettings& settings);

}  // namespace picjobs
