/* SP_IMPORTKONTAKTY: the contractor is named by its CRM id passed as the key
   text (AIDKONTRAHENT -1), the contact person, whose own key is always "-1", by
   name within the contractor. OPCJEAKTUALIZACJI bits 10 all data (1024),
   11 phones and addresses (2048), 14 position (16384), 15 NIP/PESEL (32768). */
SELECT OID FROM T_KONTRAHENT('ACME', 'ACME', '', '111', 'Kraków', 0, 0);
SELECT OID FROM T_KONTRAHENT('BETA', 'BETA', '', '111', 'Kraków', 0, 0);

SELECT * FROM T_KONTAKT(1, 'JAN KOWALSKI', 'PREZES', '111', 0);
SELECT * FROM T_KONTAKT(1, 'JAN KOWALSKI', 'PREZES', '111', 0);
/* The same name at another contractor is another person. */
SELECT * FROM T_KONTAKT(2, 'JAN KOWALSKI', 'PREZES', '111', 0);

/* A new position needs the position or the all-data option; a new phone the
   phones option. */
SELECT OAKCJA FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '111', 0);
SELECT OAKCJA FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '111', 2048);
SELECT OAKCJA FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '111', 16384);
SELECT OAKCJA FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '222', 16384);
SELECT OAKCJA FROM T_KONTAKT(1, 'jan kowalski', 'DYREKTOR', '222', 2048);
SELECT OAKCJA FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '222', 1024);
SELECT KONTAKT, STANOWISKO, TELEFON1, IDKONTRAHENTA FROM KONTAKTY WHERE ID = 1;

/* Unknown contractor: rejected. */
SELECT * FROM T_KONTAKT(999, 'BIURO', '', '111', 0);

/* Two persons of the same name: rejected. */
INSERT INTO KONTAKTY (IDKONTRAHENTA, KONTAKT) VALUES (2, 'BIURO');
INSERT INTO KONTAKTY (IDKONTRAHENTA, KONTAKT) VALUES (2, 'Biuro');
SELECT * FROM T_KONTAKT(2, 'BIURO', '', '111', 0);

/* A contact person has no source key of its own: no key-map row is written. */
SELECT COUNT(*) AS KLUCZY_KONTAKTOW FROM IMPEKSP WHERE IDTABELI = 24;
COMMIT;

/* TEST_AKCJE: the contact is written as usual and answered with the row's code. */
INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTKONTAKTY', 'EWA NOWAK', 8);
SELECT * FROM T_KONTAKT(1, 'EWA NOWAK', '', '111', 0);
SELECT COUNT(*) AS DODANYCH FROM KONTAKTY WHERE KONTAKT = 'EWA NOWAK';
SELECT * FROM T_KONTAKT(1, 'JAN KOWALSKI', 'DYREKTOR', '222', 0);
COMMIT;
