import { startShowPage } from './show/showPage';

const canvas = document.getElementById('canvas');
if (canvas instanceof HTMLCanvasElement) void startShowPage(canvas);
