import { afterAll } from 'vitest';
import { remove_temp_dirs } from './tempDirs';

afterAll(remove_temp_dirs);
