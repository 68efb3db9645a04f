import { describe, expect, test } from 'vitest';
import { COMMON_QUESTIONS, answers_found_text, matching_answers } from '../../src/pages/settings/questions';
import { backup_file_name, support_details, support_mail_link } from '../../src/pages/settings/support';

describe('settings and help texts', () => {
  test.each([
    ['2025-03-09T00:00:00Z', 'trevamorix-backup-2025-03-09.sqlite'],
    // Late in the evening west of Greenwich the UTC date is already the next day.
    ['2025-03-09T23:59:59-05:00', 'trevamorix-backup-2025-03-10.sqlite'],
  ])('a backup proposed at %s is named %s', (instant, name) => {
    expect(backup_file_name(new Date(instant))).toBe(name);
  });

  test.each([
    ['BACKUP', ['How do I back up or move my workshop data?']],
    ['  offline too ', ['Can I use Trevamorix without an internet connection?']],
    [' ', COMMON_QUESTIONS.map((entry) => entry.question)],
    ['parsecs', []],
  ])('searching %j finds %j', (search, questions) => {
    expect(matching_answers(search).map((entry) => entry.question)).toEqual(questions);
  });

  test('counts answers in words', () => {
    expect([answers_found_text(1), answers_found_text(0), answers_found_text(3)]).toEqual([
      '1 answer found',
      '0 answers found',
      '3 answers found',
    ]);
  });

  test('the support mail carries the subject and the details inside its body, percent-encoded', () => {
    const details = support_details('0.1.0', true, 'Agent/1.0 (X11; Linux) & more');
    expect(details).toBe(
      'Trevamorix Desktop — support details\nVersion: 0.1.0\nEnvironment: Desktop app\nSystem: Agent/1.0 (X11; Linux) & more',
    );
    const link = new URL(support_mail_link(details));
    expect(`${link.protocol}${link.pathname}`).toBe('mailto:support@halvorstane.com');
    expect(link.search).not.toMatch(/[ \n]/);
    expect(link.searchParams.get('subject')).toBe('Trevamorix support request');
    expect(link.searchParams.get('body')).toBe(
      'Hello Trevamorix Support,\n\nI need help with:\n[Describe your question or issue]\n\nSteps to reproduce:\n' +
        '[What were you doing?]\n\nWhat happened:\n[Include the exact error message, if any]\n\n' +
        `${details}\n\n[Attach a screenshot if useful.]\n\nThank you.`,
    );
    expect(support_details('Unavailable (check Settings)', false, 'x')).toContain('Environment: Browser preview');
  });
});
