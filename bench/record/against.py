# What a take is against what was drawn and played, for run.sh: WORK MODE SIZE.
# SSIM of the frames the recording worker handed back as it drew them against the same
# frames decoded from the take (both through yuv420p, all planes), and of the same drawn
# frames through x264 medium crf 18 for scale. Where the first presses' sound begins in the
# take as players give it (after the edit list), found by its shape: the correlation with
# those presses rendered alone offline, over 60 ms either side of where the picture shows them.
import base64, json, os, re, struct, subprocess, sys

work, mode, size = sys.argv[1:4]
page = json.loads(open(f'{work}/out-{mode}-{size}').read().splitlines()[-1])
take = f'{work}/{mode}-{size}.mp4'
d = f'{work}/ref-{mode}-{size}'
os.makedirs(d, exist_ok=True)


def ffmpeg(*args):
    return subprocess.run(['ffmpeg', '-nostdin', '-hide_banner', '-y', *args], capture_output=True, text=True)


def ssim(a, b):
    r = ffmpeg('-i', a, '-i', b, '-lavfi', '[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]ssim', '-f', 'null', '-')
    m = re.search(r'All:([0-9.]+)', r.stderr)
    return float(m.group(1)) if m else None


frames = sorted(int(k) for k in page.get('references', {}))
for i, k in enumerate(frames):
    open(f'{d}/ref_{i:03d}.png', 'wb').write(base64.b64decode(page['references'][str(k)]))
out = {'ssim': None, 'ssimX264Crf18': None}
if frames:
    pick = '+'.join(f'eq(n\\,{k})' for k in frames)
    ffmpeg('-i', take, '-map', '0:v', '-vf', f'select={pick}', '-fps_mode', 'passthrough', f'{d}/dec_%03d.png')
    ffmpeg('-framerate', '30', '-i', f'{d}/ref_%03d.png', '-c:v', 'libx264', '-preset', 'medium', '-crf', '18',
           '-pix_fmt', 'yuv420p', f'{d}/x264.mp4')
    ffmpeg('-i', f'{d}/x264.mp4', f'{d}/x264_%03d.png')

    def stats(name):
        all_ = [ssim(f'{d}/ref_{i:03d}.png', f'{d}/{name}_{i + 1:03d}.png') for i in range(len(frames))]
        xs = [x for x in all_ if x is not None]
        # The take's first frame on its own: an encoder's rate control may start starved there.
        first = round(all_[0], 4) if frames[0] == 0 and all_[0] is not None else None
        return {'mean': round(sum(xs) / len(xs), 4), 'min': round(min(xs), 4), 'first': first, 'frames': len(xs)} if xs else None

    out = {'ssim': stats('dec'), 'ssimX264Crf18': stats('x264')}

fs = page['firstSound']
rate, lead = fs['rate'], fs['lead']
raw = base64.b64decode(fs['samples'])
u = struct.unpack(f'<{len(raw) // 4}f', raw)
pcm = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', take, '-map', '0:a', '-ac', '1', '-ar', str(rate),
                      '-t', '2', '-f', 'f32le', '-'], capture_output=True).stdout
m = struct.unpack(f'<{len(pcm) // 4}f', pcm)
expected = page['firstNote'] - (page.get('takeStartPosition') or 0)
reach = round(0.06 * rate)
uu = sum(x * x for x in u)
best, lag = -2.0, None
for dl in range(-reach, reach + 1):
    at = round((expected - lead) * rate) + dl
    w = [m[at + k] if 0 <= at + k < len(m) else 0.0 for k in range(len(u))]
    um, mm = sum(a * b for a, b in zip(u, w)), sum(b * b for b in w)
    if mm > 0 and um > 0 and um / (uu * mm) ** 0.5 > best:
        best, lag = um / (uu * mm) ** 0.5, dl
out['soundAfterPictureMs'] = round(lag / rate * 1000, 2) if lag is not None else None
out['soundMatch'] = round(best, 3)
# The frame rate the H.264 stream's own timing tells (its parameter sets), read from the raw stream.
raw_h264 = f'{d}/video.h264'
ffmpeg('-i', take, '-map', '0:v', '-c', 'copy', '-bsf:v', 'h264_mp4toannexb', '-f', 'h264', raw_h264)
r = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v', '-show_entries', 'stream=r_frame_rate', '-of', 'csv=p=0', raw_h264],
                   capture_output=True, text=True)
out['streamFrameRate'] = r.stdout.strip() or None
print(json.dumps(out))
