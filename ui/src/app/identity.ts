// Fixed addresses of the maker; the desktop program's opener allows exactly these.
export const VENDOR_WEBSITE = 'https://www.halvorstane.com/';
export const VENDOR_DOMAIN = 'halvorstane.com';
export const SUPPORT_EMAIL = 'support@halvorstane.com';

declare const __TREVAMORIX_SOURCE_REVISION__: string | undefined;
/** The short source revision the page was built from; shown when the host does not name its own. */
export const BUILT_IN_SOURCE_REVISION =
  typeof __TREVAMORIX_SOURCE_REVISION__ === 'string' ? __TREVAMORIX_SOURCE_REVISION__ : '000000000000';
