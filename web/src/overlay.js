import { applyTranslations } from './shared/messageLines.js';

applyTranslations(document);
