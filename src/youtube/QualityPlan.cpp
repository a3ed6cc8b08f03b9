/*
 * Chooses which of a video's site formats to fetch. A plan is either one format that carries both
 * picture and sound, or a picture-only and a sound-only format that are merged with a named muxer
 * into a given extension. PlanQuality maps a listed quality type to its site code, height and
 * container. PlanBest takes the tallest picture, PlanDefault takes the last combined format, and
 * PlanSoundOnly takes the highest-rate sound. Plans hold pointers into video.Formats, so the
 * Resolution must outlive them, and Describe turns a plan into text such as "1920x1080 H.264 +
 * AAC, merged".
 */
#include "QualityPlan.h"

#include <array>
#include <cctype>

#include "QualityPreference.h"

namespace mw {

namespace {

enum class Family { H264, VP9, AV1, AAC, Opus, Other };

// Matching is by prefix only, so "avc1.64001F" and "mp4a.40.2" map by their leading tag, while an
// empty or unknown codec falls to Other.
Family FamilyOf(const std::string& codec) {
    const auto starts = [&codec](std::string_view prefix) { return codec.starts_with(prefix); };
    if (starts("avc1") || starts("avc3") || starts("h264")) {
        return Family::H264;
    }
    if (starts("vp9") || starts("vp09")) {
        return Family::VP9;
    }
    if (starts("av01") || starts("av1")) {
        return Family::AV1;
    }
    if (starts("mp4a") || starts("aac")) {
        return Family::AAC;
    }
    if (starts("opus")) {
        return Family::Opus;
    }
    return Family::Other;
}

bool PictureOnly(const SiteFormat& f) {
    return f.HasVideo && !f.HasAudio;
}
bool SoundOnly(const SiteFormat& f) {
    return f.HasAudio && !f.HasVideo;
}
bool Both(const SiteFormat& f) {
    return f.HasAudio && f.HasVideo;
}

// The better of two formats: the larger picture, then the higher rate; a tie goes to the
// later one, as yt-dlp lists the worse first.
bool Better(const SiteFormat& candidate, const SiteFormat* best) {
    if (best == nullptr) {
        return true;
    }
    // Heights are compared first, so a 1080 format at a lower bitrate still beats a 720 one.
    if (candidate.Height != best->Height) {
        return candidate.Height > best->Height;
    }
    // Here >= lets an equal bitrate win, so among equal entries the last in the list is kept.
    return candidate.Bitrate >= best->Bitrate;
}

template <typename Accept>
const SiteFormat* BestOf(const Resolution& video, Accept accept) {
    const SiteFormat* best = nullptr;
    for (const SiteFormat& format : video.Formats) {
        if (accept(format) && Better(format, best)) {
            best = &format;
        }
    }
    return best;
}

int TypeHeight(const QualityType& type) {
    // Reads the number after the 'x' in a size, so "1280x720" yields 720.
    const std::size_t x = type.Video.find('x');
    return std::stoi(std::string(type.Video.substr(x + 1)));
}

std::string LowerFormat(std::string_view format) {
    std::string lower(format);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::optional<QualityPlan> Split(const SiteFormat* picture, const SiteFormat* sound,
                                 std::string extension, std::string muxer) {
    // A merge needs both halves; if either side found no match, the caller goes on to its next
    // choice.
    if (picture == nullptr || sound == nullptr) {
        return std::nullopt;
    }
    QualityPlan plan;
    plan.Picture = picture;
    plan.Sound = sound;
    plan.Extension = std::move(extension);
    plan.Muxer = std::move(muxer);
    return plan;
}

std::optional<QualityPlan> PlanBest(const Resolution& video) {
    const SiteFormat* tallest = BestOf(video, PictureOnly);
    const SiteFormat* whole = BestOf(video, Both);
    // A combined format wins when it is at least as tall as the best picture-only one: combined
    // 720 against picture-only 1080 goes on to a merge, while 1080 against 1080 keeps the single
    // file.
    if (whole != nullptr && (tallest == nullptr || whole->Height >= tallest->Height)) {
        QualityPlan plan;
        plan.Whole = whole;
        plan.Extension = whole->Extension.empty() ? ".mp4" : whole->Extension;
        return plan;
    }
    if (tallest == nullptr) {
        return std::nullopt;
    }
    // Only pictures at exactly the tallest height enter the codec-matched pairings, so a shorter
    // H.264 picture never beats a taller VP9 one.
    const int height = tallest->Height;
    const auto pictureOf = [&](Family family) {
        return BestOf(video, [&](const SiteFormat& f) {
            return PictureOnly(f) && f.Height == height && FamilyOf(f.VideoCodec) == family;
        });
    };
    const auto soundOf = [&](Family family) {
        return BestOf(video, [&](const SiteFormat& f) {
            return SoundOnly(f) && FamilyOf(f.AudioCodec) == family;
        });
    };
    // H.264 with AAC goes into MP4 first, then VP9 and then AV1 with Opus into WebM; failing all
    // of these, the tallest picture and the best sound of any codec go into Matroska.
    if (auto plan = Split(pictureOf(Family::H264), soundOf(Family::AAC), ".mp4", "mp4")) {
        return plan;
    }
    for (Family picture : {Family::VP9, Family::AV1}) {
        if (auto plan = Split(pictureOf(picture), soundOf(Family::Opus), ".webm", "webm")) {
            return plan;
        }
    }
    return Split(tallest, BestOf(video, SoundOnly), ".mkv", "matroska");
}

}  // namespace

std::string CodecName(const std::string& codec) {
    switch (FamilyOf(codec)) {
        case Family::H264:
            return "H.264";
        case Family::VP9:
            return "VP9";
        case Family::AV1:
            return "AV1";
        case Family::AAC:
            return "AAC";
        case Family::Opus:
            return "Opus";
        case Family::Other:
            break;
    }
    // Unknown codecs show their part before the first dot, so "hev1.1.6.L93" gives "hev1"; the
    // whole string is used when there is no dot.
    return codec.substr(0, codec.find('.'));
}

std::string QualityPlan::Describe() const {
    const auto size = [](const SiteFormat& f) {
        return f.Width > 0 && f.Height > 0
                   ? std::to_string(f.Width) + "x" + std::to_string(f.Height) + " "
                   : std::string();
    };
    const auto codecs = [](const SiteFormat& picture, const SiteFormat& sound) {
        const std::string video = CodecName(picture.VideoCodec);
        const std::string audio = CodecName(sound.AudioCodec);
        // An empty codec string gives an empty name, so the plan is then described generically.
        if (video.empty() || audio.empty()) {
            return std::string("sound and picture");
        }
        return video + " + " + audio;
    };
    if (Whole != nullptr) {
        return size(*Whole) + codecs(*Whole, *Whole);
    }
    if (Picture != nullptr && Sound != nullptr) {
        return size(*Picture) + codecs(*Picture, *Sound) + ", merged";
    }
    if (Sound != nullptr) {
        return CodecName(Sound->AudioCodec);
    }
    return {};
}

std::optional<QualityPlan> PlanQuality(const Resolution& video, int type) {
    // kBestQualityType takes the best the site offers instead of a listed type.
    if (type == kBestQualityType) {
        return PlanBest(video);
    }
    const QualityType* row = QualityTypeOf(type);
    const std::optional<int> code = FmtCode(type);
    if (row == nullptr || !code) {
        return std::nullopt;
    }
    const int height = TypeHeight(*row);
    const std::string container = LowerFormat(row->Format);
    const std::string extension(row->Extension);
    // The site's own code for the type, or a file of the type's size in its container.
    const SiteFormat* whole = BestOf(video, [&](const SiteFormat& f) {
        // A combined format matches by an id equal to the type's code, or by height and extension;
        // when several match, Better keeps the tallest and then the highest rate.
        return Both(f) &&
               (f.Id == std::to_string(*code) || (f.Height == height && f.Extension == extension));
    });
    if (whole != nullptr) {
        QualityPlan plan;
        plan.Whole = whole;
        plan.Extension = extension;
        return plan;
    }
    // MP4, FLV and 3GP all carry H.264 pictures and AAC sound.
    const SiteFormat* picture = BestOf(video, [&](const SiteFormat& f) {
        // Height > 0 drops formats of unknown size, and a shorter picture is allowed, so a 720
        // type can merge a 480 picture when no 720 one exists.
        return PictureOnly(f) && f.Height > 0 && f.Height <= height &&
               FamilyOf(f.VideoCodec) == Family::H264;
    });
    const SiteFormat* sound = BestOf(video, [](const SiteFormat& f) {
        return SoundOnly(f) && FamilyOf(f.AudioCodec) == Family::AAC;
    });
    // The type's lower-cased Format serves as the muxer, so "MP4" gives "mp4".
    return Split(picture, sound, extension, container);
}

std::optional<QualityPlan> PlanDefault(const Resolution& video) {
    const SiteFormat* whole = nullptr;
    // The last combined format in list order is kept, without comparing heights or rates.
    for (const SiteFormat& format : video.Formats) {
        if (Both(format)) {
            whole = &format;
        }
    }
    if (whole == nullptr) {
        return std::nullopt;
    }
    QualityPlan plan;
    plan.Whole = whole;
    plan.Extension =
        whole->Extension.empty() ? std::string(kDefaultQualityExtension) : whole->Extension;
    return plan;
}

std::optional<QualityPlan> PlanSoundOnly(const Resolution& video) {
    // A tie goes to the later format, as in Better.
    const auto rate = [](const SiteFormat& a, const SiteFormat* b) {
        return b == nullptr || a.Bitrate >= b->Bitrate;
    };
    const SiteFormat* aac = nullptr;
    const SiteFormat* any = nullptr;
    for (const SiteFormat& format : video.Formats) {
        if (!SoundOnly(format)) {
            continue;
        }
        // AAC is tracked separately, so any AAC sound wins over a higher-rate Opus one; other
        // codecs are used only when there is no AAC.
        if (FamilyOf(format.AudioCodec) == Family::AAC && rate(format, aac)) {
            aac = &format;
        }
        if (rate(format, any)) {
            any = &format;
        }
    }
    const SiteFormat* sound = aac != nullptr ? aac : any;
    if (sound == nullptr) {
        return std::nullopt;
    }
    QualityPlan plan;
    plan.Sound = sound;
    // Falls back to ".m4a" when the chosen sound names no extension.
    plan.Extension = sound->Extension.empty() ? ".m4a" : sound->Extension;
    return plan;
}

}  // namespace mw
