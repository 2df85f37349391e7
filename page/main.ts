import { startShowPage } from './show/showPage';
import type { DriverWindow } from './show/showDriver';

const canvas = document.getElementById('canvas');
// A driver installed before this script (the deterministic capture) moves the show in place of real time.
if (canvas instanceof HTMLCanvasElement) void startShowPage(canvas, { driver: (window as DriverWindow).showDriver });
