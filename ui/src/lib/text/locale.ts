// Numbers and dates as the user's locale writes them.

/** A number with the locale's digit grouping ("1,234"). */
export function grouped(value: number): string {
  return value.toLocaleString();
}

/** An RFC 3339 instant as a date of the user's local calendar; the text itself when it does not read. */
export function local_date(instant: string): string {
  const time = new Date(instant);
  return Number.isNaN(time.getTime()) ? instant : time.toLocaleDateString();
}

/** An RFC 3339 instant as a local date and time; the text itself when it does not read. */
export function local_date_time(instant: string): string {
  const time = new Date(instant);
  return Number.isNaN(time.getTime()) ? instant : time.toLocaleString();
}
