// Numbers and dates as the user's locale writes them.

/** A number with the locale's digit grouping ("1,234"). */
export function grouped(value: number): string {
  return value.toLocaleString();
}

/** A number with digit grouping and between `least` and `most` decimals ("1,234.50"). */
export function grouped_decimals(value: number, least: number, most = least): string {
  return value.toLocaleString(undefined, { minimumFractionDigits: least, maximumFractionDigits: most });
}

/** An RFC 3339 instant written by `format`; the text itself when it does not read as a time. */
function local_time_text(instant: string, format: (time: Date) => string): string {
  const time = new Date(instant);
  return Number.isNaN(time.getTime()) ? instant : format(time);
}

/** An instant as a date of the user's local calendar. */
export function local_date(instant: string): string {
  return local_time_text(instant, (time) => time.toLocaleDateString());
}

/** An instant as the local date and time. */
export function local_date_time(instant: string): string {
  return local_time_text(instant, (time) => time.toLocaleString());
}

/** Short month and day of an instant in the local calendar ("Mar 9"). */
export function local_month_day(instant: string): string {
  return local_time_text(instant, (time) => time.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }));
}
