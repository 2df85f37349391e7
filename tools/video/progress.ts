// The one progress line of a long render.

/** "frame 12/1800, 0.42 fps, 1:11:03 left"; the rate counts from the first frame on. */
export function progressLine(done: number, total: number, elapsedMs: number): string {
  const rate = done > 0 && elapsedMs > 0 ? (done * 1000) / elapsedMs : 0;
  const left = rate > 0 ? formatDuration((total - done) / rate) : '--:--';
  return `frame ${done}/${total}, ${rate < 10 ? rate.toFixed(2) : rate.toFixed(1)} fps, ${left} left`;
}

/** Seconds as m:ss or h:mm:ss, rounded up. */
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.ceil(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = String(whole % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${secs}` : `${minutes}:${secs}`;
}
