import { export_to_file, failure_text } from '../bridge/host';

/** Offers a sample or template file to save; a cancelled dialog does nothing, a failure is reported. */
export async function save_sample(fileName: string, data: string | Uint8Array, onError: (message: string) => void) {
  try {
    await export_to_file(fileName, data);
  } catch (failure) {
    onError(failure_text(failure));
  }
}
