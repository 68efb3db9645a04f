// What the help page hands to a support request: the program's details and a prefilled mail.
import { SUPPORT_EMAIL } from '../../app/identity';

export function support_details(version: string, inDesktopShell: boolean, userAgent: string): string {
  return [
    'Trevamorix Desktop — support details',
    `Version: ${version}`,
    `Environment: ${inDesktopShell ? 'Desktop app' : 'Browser preview'}`,
    `System: ${userAgent}`,
  ].join('\n');
}

export function support_mail_link(details: string): string {
  const body = [
    'Hello Trevamorix Support,',
    '',
    'I need help with:',
    '[Describe your question or issue]',
    '',
    'Steps to reproduce:',
    '[What were you doing?]',
    '',
    'What happened:',
    '[Include the exact error message, if any]',
    '',
    details,
    '',
    '[Attach a screenshot if useful.]',
    '',
    'Thank you.',
  ].join('\n');
  return `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent('Trevamorix support request')}&body=${encodeURIComponent(body)}`;
}

/** "trevamorix-backup-2025-03-09.sqlite": the date is the UTC calendar date of `now`. */
export function backup_file_name(now: Date): string {
  return `trevamorix-backup-${now.toISOString().slice(0, 10)}.sqlite`;
}
