// @ts-check
import { createOverlay } from './overlay/page.js';

createOverlay().start();
