/* A free object gets a new lock; its own session gets the same lock again;
   another session is refused with a key of 0 or less and the holder's data;
   after the row is deleted the other session gets a lock. */
SELECT * FROM T_BLOKADA(100, 5, 77);
SELECT * FROM T_BLOKADA(100, 5, 77);
SELECT * FROM T_BLOKADA(100, 5, 78);
SELECT * FROM T_BLOKADA(100, 6, 78);
SELECT IDBLOKADY, TYPOBIEKTU, IDOBIEKTU, IDSESJI FROM BLOKADY ORDER BY IDBLOKADY;
DELETE FROM BLOKADY WHERE IDBLOKADY=1;
SELECT * FROM T_BLOKADA(100, 5, 78);
SELECT COUNT(*) AS BLOKAD FROM BLOKADY;
COMMIT;
