-- A clock in ten lines: edit and save, and the photo changes within a second.
photo.set_size(180, 64)
every(1000, redraw)
function on_paint(g)
  local t = time.now()
  g:rect(0, 0, g.width, g.height, {fill = "#1c2430e0", radius = 10})
  g:text(string.format("%02d:%02d:%02d", t.hour, t.min, t.sec), 0, 0, g.width, g.height,
         {size = 28, color = "#f0f4f8", align = "center", valign = "middle"})
end
