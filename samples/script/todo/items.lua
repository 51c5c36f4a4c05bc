-- The note's list: edit and save, and the note shows it within a second.
-- Ticks stay with their items.
return {
  "Water the plants",
  "Call the dentist",
  "Buy coffee",
  "Back up the photos",
  "Read chapter 4",
}
