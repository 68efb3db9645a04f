// Fixed addresses of the maker; the desktop program's opener allows exactly these.
export const VENDOR_WEBSITE = 'https://www.halvorstane.com/';
export const VENDOR_DOMAIN = 'halvorstane.com';
export const SUPPORT_EMAIL = 'support@halvorstane.com';
