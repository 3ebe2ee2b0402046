// @ts-check
import { applyTranslations } from './shared/messageLines.js';

applyTranslations(document);
