/** The words of a status value; the style capitalises each word. */
export function status_words(value: string): string {
  return value.replaceAll('_', ' ');
}

export function StatusPill({ value }: { value: string }) {
  return <span className={`status status-${value}`}>{status_words(value)}</span>;
}
