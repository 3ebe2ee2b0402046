// @ts-check
import { loadMainPage } from './main/load.js';

loadMainPage();
