import { X } from 'lucide-react';

interface ErrorBannerProps {
  message: string;
  onDismiss?: () => void;
}

/** Shows outside text as text; a line break in the message starts a new line. */
export function ErrorBanner({ message, onDismiss }: ErrorBannerProps) {
  if (!message) return null;
  return (
    <div className="error-banner" role="alert">
      <span className="error-text">{message}</span>
      {onDismiss ? (
        <button type="button" className="icon-button" aria-label="Dismiss error" onClick={onDismiss}>
          <X aria-hidden="true" size={16} />
        </button>
      ) : null}
    </div>
  );
}

export function SuccessBanner({ message }: { message: string }) {
  if (!message) return null;
  return (
    <div className="success-banner" role="status">
      {message}
    </div>
  );
}

export function MutedStatus({ message }: { message: string }) {
  if (!message) return null;
  return (
    <p className="muted" role="status">
      {message}
    </p>
  );
}
