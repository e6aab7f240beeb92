SELECT KundenNr, Firma, Ansprechpartner, Strasse, PLZ, Ort, Telefon, EMail FROM Kunden ORDER BY KundenNr
SELECT ArtikelNr, Bezeichnung, Einheit, Preis, Bestand FROM Artikel ORDER BY ArtikelNr
SELECT a.AuftragNr, a.Datum, k.Firma, a.Betrag, a.Bemerkung FROM Auftraege a JOIN Kunden k ON k.KundenNr = a.KundenNr ORDER BY a.AuftragNr
