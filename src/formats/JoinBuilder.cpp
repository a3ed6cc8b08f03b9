/*
 * Turns a list of inputs into one merged output job on the engine's task 0. Each accepted input
 * becomes a display row and adds its duration to the total. The output options then come from the
 * selected format's preset, the frame is fitted to the first row's shape, Join is set, and any
 * size target is applied before SetOutputFile. A failure after that point removes task 0 and logs
 * the reason.
 */
#include "JoinBuilder.h"

#include <cstdio>
#include <cstdlib>

#include "FormatCatalog.h"
#include "FrameShapeText.h"
#include "OptionBuilder.h"
#include "PresetCatalog.h"
#include "RowFit.h"
#include "SizeTarget.h"
#include "core/UserSettings.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

// Fifteen significant digits are more than the nine a float needs, so strtof in ReadShape reads
// the same value back. For example, 4/3 as a float prints as 1.33333337306976.
std::string AspectText(float aspect) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(aspect));
    return text;
}

std::string MergeName(const UserSettings& settings) {
    const std::string folder = WithTrailingBackslash(settings.OutputFileDir);
    return folder + UniqueFileName("Output_Merge" + OutputExtension(settings), folder);
}

// The first row's shape: its "WxH" and its whole aspect value.
bool ReadShape(const JoinRow& row, int& width, int& height, float& aspect) {
    // Sizes are written below as "WxH", so "640x480" gives 640 and 480. An input with no picture
    // gives "0x0" and fails the test on width and height.
    const std::size_t x = row.Size.find('x');
    if (x == std::string::npos) {
        return false;
    }
    width = std::atoi(row.Size.substr(0, x).c_str());
    height = std::atoi(row.Size.substr(x + 1).c_str());
    char* end = nullptr;
    aspect = std::strtof(row.Aspect.c_str(), &end);
    return width > 0 && height > 0 && end && *end == '\0';
}

}  // namespace

JoinTask BuildJoinTask(TFFmpegVCL& engine, const std::vector<JoinInput>& inputs,
                       const UserSettings& settings,
                       const std::function<void(const std::string&)>& log) {
    JoinTask task;
    for (const JoinInput& input : inputs) {
        TInputOptions options;
        InitInputOptions(options);
        options.Source = input.Source;
        // While the engine has no task, the input goes to AddTask, where a negative result means
        // failure. After that, inputs are appended to task 0.
        const bool accepted = engine.TaskCount() == 0
                                  ? engine.AddTask(input.FileName, &options) >= 0
                                  : engine.AddInputFile(0, input.FileName, &options);
        if (!accepted) {
            log("Adding file error: " + engine.LastErrorMessage());
            continue;
        }
        JoinRow row;
        row.Name = ExtractFileName(input.FileName);
        row.Duration = FormatMicroseconds(input.DurationUs);
        row.Size = std::to_string(input.Width) + "x" + std::to_string(input.Height);
        row.Aspect = AspectText(input.Aspect);
        row.AspectShown = AspectRatioText(input.Width, input.Height, input.Aspect);
        row.Path = MergeName(settings);
        task.Rows.push_back(std::move(row));
        task.TotalMicroseconds += input.DurationUs;
        log("File has been added to convert list.");
    }
    // No input was accepted, so the task comes back with no options set and Queued false.
    if (task.Rows.empty()) {
        return task;
    }

    TOutputOptions& options = task.Options;
    InitOutputOptions(options);
    PresetSize size;
    if (const OutputFormat* format = SelectedFormat(settings)) {
        if (format->Class == FormatClass::Audio) {
            options.DisableVideo = true;
        }
        const std::int32_t* index = settings.PresetIndex(format->SettingsKey);
        // The input's own audio bit rate has no meaning for a join of several inputs.
        size = ApplyPreset(*format, index ? *index : -1, options, std::nullopt);
    }
    int width = 0;
    int height = 0;
    float aspect = 0.0f;
    // Only the first row's shape is used. FitFrameSize also needs both preset dimensions to be
    // positive, while FitPictureToRow runs whenever the shape can be read.
    if (ReadShape(task.Rows.front(), width, height, aspect)) {
        if (size.Width > 0 && size.Height > 0) {
            FitFrameSize(options, size.Width, size.Height, width, height, aspect,
                         FrameDisplayAspect(options));
        }
        FitPictureToRow(options, size.Fit, width, height, aspect);
    }
    options.Join = true;
    options.FileName = MergeName(settings);
    // The megabyte count is multiplied by 1,000,000 in 64 bits, so 700 becomes 700000000 bytes.
    // The joined input is sized as one sound track with the summed duration.
    if (settings.TargetSizeMB > 0) {
        SizedInput joined;
        joined.DurationUs = task.TotalMicroseconds;
        joined.SoundTracks = 1;
        const std::string problem =
            AimAtSize(options, std::int64_t{settings.TargetSizeMB} * 1'000'000, joined);
        if (!problem.empty()) {
            engine.RemoveTask(0);
            log("Cannot do convert, error: " + problem);
            return task;
        }
    }
    if (!engine.SetOutputFile(0, options.FileName, &options)) {
        engine.RemoveTask(0);
        log("Cannot do convert, error: " + engine.LastErrorMessage());
        return task;
    }
    // This is the only place Queued is set, reached after SetOutputFile accepts the output.
    task.Queued = true;
    return task;
}

}  // namespace mw
