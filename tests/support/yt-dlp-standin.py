#!/usr/bin/python3
# A stand-in for yt-dlp in the tests: it answers "--dump-single-json" for the video site as
# the real program does (formats from the worst to the best, picture-only and sound-only
# streams beside one file with both, playlists with and without "--flat-playlist"), from the
# site described in site.json beside it. Each call is appended to calls.txt there.
#
# site.json: {"videos": {ID: {"title": T, "formats": [FORMAT...]}},
#             "playlists": {ID: {"title": T, "entries": [ID...]}},
#             "errors": {ID: "ERROR: ... line"}, "raw": {ID: "file printed as it is"}}
# FORMAT: {"format_id", "url", "ext", "vcodec", "acodec", "width", "height", "tbr",
#          "filesize", "http_headers"}; missing fields are filled in as the real program does.
import json
import os
import sys
from urllib.parse import parse_qs, urlparse

HERE = os.path.dirname(os.path.abspath(__file__))


def video_id(link):
    url = urlparse(link)
    query = parse_qs(url.query)
    if "v" in query:
        return query["v"][0]
    if url.netloc == "youtu.be" or url.path.startswith("/shorts/"):
        return url.path.rstrip("/").split("/")[-1]
    return None


def full_format(fmt):
    out = {
        "format_id": fmt["format_id"],
        "format_note": fmt.get("format_note", ""),
        "ext": fmt.get("ext", "mp4"),
        "protocol": "https",
        "acodec": fmt.get("acodec", "none"),
        "vcodec": fmt.get("vcodec", "none"),
        "url": fmt["url"],
        "width": fmt.get("width"),
        "height": fmt.get("height"),
        "fps": 25 if fmt.get("vcodec", "none") != "none" else None,
        "tbr": fmt.get("tbr"),
        "filesize": fmt.get("filesize"),
        "http_headers": fmt.get("http_headers", {
            "User-Agent": "Mozilla/5.0 (X11; Linux x86_64) stand-in",
            "Accept": "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
            "Accept-Language": "en-us,en;q=0.5",
            "Sec-Fetch-Mode": "navigate"}),
    }
    if out["vcodec"] == "none":
        out["resolution"] = "audio only"
        out["audio_ext"], out["video_ext"] = out["ext"], "none"
    else:
        out["resolution"] = "%sx%s" % (out["width"], out["height"])
        out["video_ext"] = out["ext"]
        out["audio_ext"] = "none" if out["acodec"] == "none" else out["ext"]
    return out


def video_answer(site, vid):
    video = site["videos"][vid]
    return {
        "id": vid,
        "title": video["title"],
        "formats": [full_format(f) for f in video["formats"]],
        "duration": 1,
        "webpage_url": "https://www.youtube.com/watch?v=" + vid,
        "extractor": "youtube",
        "extractor_key": "Youtube",
        "_type": "video",
    }


def main():
    args = sys.argv[1:]
    with open(os.path.join(HERE, "calls.txt"), "a") as calls:
        calls.write(json.dumps(args) + "\n")
    with open(os.path.join(HERE, "site.json")) as f:
        site = json.load(f)
    link = args[-1]
    query = parse_qs(urlparse(link).query)
    vid = video_id(link)
    key = vid if vid is not None and "--no-playlist" in args else query.get("list", [vid])[0]
    if key in site.get("raw", {}):
        with open(site["raw"][key], "rb") as f:
            sys.stdout.buffer.write(f.read())
        return 0
    if key in site.get("errors", {}):
        sys.stderr.write(site["errors"][key] + "\n")
        return 1
    if key in site.get("playlists", {}):
        playlist = site["playlists"][key]
        if "--flat-playlist" in args:
            entries = [{"_type": "url", "ie_key": "Youtube", "id": e,
                        "url": "https://www.youtube.com/watch?v=" + e,
                        "title": site["videos"].get(e, {}).get("title"), "duration": 1}
                       for e in playlist["entries"]]
        else:
            entries = [video_answer(site, e) for e in playlist["entries"]]
        print(json.dumps({"id": key, "title": playlist["title"], "_type": "playlist",
                          "entries": entries, "extractor": "youtube:tab",
                          "playlist_count": len(entries)}))
        return 0
    if key in site.get("videos", {}):
        print(json.dumps(video_answer(site, key)))
        return 0
    sys.stderr.write("ERROR: [youtube] %s: Video unavailable\n" % key)
    return 1


sys.exit(main())
