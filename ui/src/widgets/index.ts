export { BusyIndicator } from './BusyIndicator';
export { EmptyState } from './EmptyState';
export { ErrorBanner, MutedStatus, SuccessBanner } from './ErrorBanner';
export { Field } from './Field';
export { Modal } from './Modal';
export { Pager, pager_text } from './Pager';
export { SearchBox } from './SearchBox';
export { StatusPill, status_words } from './StatusPill';
export { VendorLink } from './VendorLink';
