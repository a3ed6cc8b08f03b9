#pragma once

#include "PresetCatalog.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/AVProbe.h"

namespace mw {

// Sizes a picture of the stored size and display aspect (0: square pixels) for a row for
// today's players: within the row's frame, either way round, keeping the shape as shown, never
// enlarged and without bands. Rows with a fixed frame are left alone.
void FitPictureToRow(TOutputOptions& options, const PictureFit& fit, int storedWidth,
                     int storedHeight, float aspect);

// Sizes the picture of a row for today's players: within the row's frame, either way round,
// keeping the shape as shown, never enlarged and without bands; a frame rate above the row's
// is divided down to one at or below it; the sound keeps at most the row's channels.
void FitToRow(TOutputOptions& options, const PictureFit& fit, TCustomAVProbe& probe);

// Copies the streams of the input the probe has open that already meet the row (its codecs,
// a profile, level and sampling its players decode, its frame and frame rate, its channels)
// instead of encoding them again. Call after FitToRow on the encoded record.
void CopyWhatFits(TOutputOptions& options, const PictureFit& fit, TCustomAVProbe& probe);

// Whether a record copies its picture and its sound as they are.
bool CopiesAsItIs(const TOutputOptions& options);

}  // namespace mw
