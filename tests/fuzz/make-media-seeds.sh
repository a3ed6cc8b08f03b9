#!/usr/bin/env bash
# Makes the seeds of the media fuzz targets: make-media-seeds.sh OUT_DIR
#
# Tiny clips (a fraction of a second of a small picture and of sound) in the containers the
# program meets most, a song with a cover picture and a file with subtitles; each a few
# kilobytes, so that libFuzzer's mutations reach every part of them.
set -euo pipefail

out="$1"
rm -rf "$out"
mkdir -p "$out"
cd "$out"

ff=(ffmpeg -v error -nostdin -y)
video=(-f lavfi -i testsrc=s=32x24:r=10:d=0.3)
audio=(-f lavfi -i sine=f=440:r=8000:d=0.3)

"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 16k clip.mp4
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a libmp3lame -b:a 8k clip.avi
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v flv1 -c:a adpcm_swf -ar 11025 clip.flv
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v mpeg1video -r 25 -c:a mp2 -b:a 32k -f mpeg clip.mpg
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v mpeg2video -r 25 -c:a ac3 -b:a 32k -f mpegts clip.ts
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v wmv2 -c:a wmav2 -b:a 24k clip.wmv
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v mjpeg -c:a pcm_s16le clip.mov
"${ff[@]}" "${video[@]}" "${audio[@]}" -c:v libvpx -c:a libvorbis clip.webm
"${ff[@]}" "${audio[@]}" -c:a pcm_s16le clip.wav
"${ff[@]}" "${audio[@]}" -c:a flac clip.flac
"${ff[@]}" "${audio[@]}" -c:a libvorbis clip.ogg
"${ff[@]}" -f lavfi -i color=c=red:s=16x16:d=1 -frames:v 1 cover.png
"${ff[@]}" "${audio[@]}" -i cover.png -map 0 -map 1 -c:a libmp3lame -b:a 8k -c:v copy \
    -disposition:v attached_pic -id3v2_version 3 song.mp3
rm cover.png
printf '1\n00:00:00,000 --> 00:00:00,200\nHello\n' >text.srt
"${ff[@]}" "${video[@]}" -i text.srt -c:v mpeg4 -c:s ass subtitled.mkv
rm text.srt
touch .made
